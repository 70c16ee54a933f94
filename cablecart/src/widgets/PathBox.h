// PathBox: a read-only, one-line display of a folder or file path. It keeps the full path as its
// text and draws it left-aligned and vertically centred; a path too wide for the box loses the
// middle of its folder part to an ellipsis, so that its last component stays in view
// ("/home/tech.../OLTS"), and a bare name too wide loses its middle ("LAB_NO…ble001.olts").
// The stored text is never shortened.
//
// Properties (Qt properties of the same names): BackColor, ForeColor (colours as 0x00BBGGRR or
// a palette role 0x800000nn), Enabled, Font, BorderStyle (0 none, 1 a single line), Caption and
// Text (one value). Every change but BorderStyle redraws; BorderStyle shows at the next paint.
// A disabled box draws its text in the grey-text colour.
//
// A box that shows a folder may be given a note for a folder that is not there (SetMissingNote):
// while its text names no folder that exists, the note follows the (shortened) path in dark red
// (grey when disabled), and the tool tip says it on a line of its own. The stored text is still the
// path: a folder on a drive that is not plugged in stays what it is. Such a box watches the
// nearest existing folder above its path, so that the note goes as soon as the folder appears
// (and comes back when it goes).
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/ole_color.h"

class QFileSystemWatcher;

class PathBox : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "PathBox")
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    static constexpr ui::OleColor kDefaultBackColor = 0x8000000F;   // button face
    static constexpr ui::OleColor kDefaultForeColor = 0x80000012;   // button text
    static constexpr ui::OleColor kGrayText = 0x80000011;

    explicit PathBox(QWidget* parent = nullptr);

    ui::OleColor BackColor() const { return m_back; }
    void SetBackColor(ui::OleColor color);
    ui::OleColor ForeColor() const { return m_fore; }
    void SetForeColor(ui::OleColor color);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled);
    QFont Font() const { return font(); }
    void SetFont(const QFont& font);
    int BorderStyle() const { return m_border; }
    void SetBorderStyle(int style) { m_border = static_cast<short>(style); }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QString Text() const { return m_caption; }
    void SetText(const QString& text) { SetCaption(text); }
    void Refresh();

    // The note shown after a folder that does not exist; empty (the default): none.
    QString MissingNote() const { return m_missingNote; }
    void SetMissingNote(const QString& note);
    // True when the box shows its note: it has one, and its text names no folder that exists.
    bool ShowsMissingNote() const;

    // True when the box shows a name rather than a path (the settings dialog's example file
    // name, whose prefix may hold a "/" or "\"): a name too wide loses its middle, whatever it
    // holds, so that its end stays in view. False (the default): a path, elided as ElidePath.
    bool ShowsName() const { return m_showsName; }
    void SetShowsName(bool name);

    // What the box shows of its text at its present width (with the note, after a blank, when
    // it shows one).
    QString DisplayedText() const;
    // `path` shortened to `width` pixels in `metrics`: the folder part loses its end to "..." so
    // that the last component stays whole, and a name without a folder loses its middle to "…";
    // unchanged when it fits.
    static QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);
    // How many times the box has drawn itself, and what it drew the last time (tests watch the
    // redraws).
    int DrawCount() const { return m_draws; }
    QString DrawnText() const { return m_drawn; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QRect TextRect() const;
    // The path as shown: shortened to leave room for the note when it is shown.
    QString DisplayedPath(bool withNote) const;
    // Watches the nearest existing folder above the text while the box has a note (none without).
    void WatchForFolder();
    ui::OleColor m_back = kDefaultBackColor;
    ui::OleColor m_fore = kDefaultForeColor;
    short m_border = 0;
    bool m_showsName = false;
    QString m_caption = QStringLiteral("(Path)");
    QString m_missingNote;
    int m_draws = 0;
    QString m_drawn;
    QFileSystemWatcher* m_watcher = nullptr;
};
