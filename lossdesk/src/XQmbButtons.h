// XQmbButtons: the command bar of the main window, a vertical strip of ten push buttons (Start/
// Stop, Open, Save, Close, Setup, Print, User Defined, Help, About, Exit). A click raises the
// button's event and nothing else. The bar lays its buttons out itself (ArrangeButtons, in
// pixels), keeps the Start/Stop button's caption and colour in step with StartMode, and keeps its
// configuration as stored values of the host (ReadProperties, WriteProperties; each setting
// raises PropertyChanged with its key).
#pragma once

#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>

#include "PropertyBag.h"
#include "ui/ole_color.h"

class QPushButton;

class XQmbButtons : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "XQmbButtons")
public:
    enum Button { Start = 0, Open, Save, Close, Setup, Print, UserDefined, Help, About, Exit, kButtons };
    // The eleven captions: the Start/Stop button has two.
    enum Caption { CapStart = 0, CapStop, CapOpen, CapSave, CapClose, CapSetup, CapPrint, CapUserDefined, CapHelp,
                   CapAbout, CapExit, kCaptions };

    static constexpr ui::OleColor kStartColor = 0x0035CA35;
    static constexpr ui::OleColor kStopColor = 0x003535CA;

    // As made for a host without stored values.
    explicit XQmbButtons(QWidget* parent = nullptr);

    // The ten buttons in index order, in a new list each time.
    Q_INVOKABLE QList<QObject*> XControls() const;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    QFont Font() const { return font(); }
    void SetFont(const QFont& f);
    void Refresh() { repaint(); }
    // Throws std::out_of_range outside 0 to 9.
    QPushButton* SideButton(int index) const;
    long StartMode() const { return m_startMode; }
    void SetStartMode(long mode);

    bool IsShown(Button b) const { return m_show[b]; }
    void SetShown(Button b, bool show);
    bool IsEnabled(Button b) const;
    void SetButtonEnabled(Button b, bool enabled);
    QString CaptionText(Caption c) const { return m_captions[c]; }
    void SetCaptionText(Caption c, const QString& text);
    QIcon Icon(Button b) const;
    void SetIcon(Button b, const QIcon& icon);

#define XQMB_BUTTON(Name)                                                   \
    bool Show##Name() const { return IsShown(Name); }                        \
    void SetShow##Name(bool v) { SetShown(Name, v); }                        \
    bool Enable##Name() const { return IsEnabled(Name); }                    \
    void SetEnable##Name(bool v) { SetButtonEnabled(Name, v); }              \
    QIcon Icon##Name() const { return Icon(Name); }                          \
    void SetIcon##Name(const QIcon& i) { SetIcon(Name, i); }
    XQMB_BUTTON(Start) XQMB_BUTTON(Open) XQMB_BUTTON(Save) XQMB_BUTTON(Close) XQMB_BUTTON(Setup)
    XQMB_BUTTON(Print) XQMB_BUTTON(UserDefined) XQMB_BUTTON(Help) XQMB_BUTTON(About) XQMB_BUTTON(Exit)
#undef XQMB_BUTTON

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    void ArrangeButtons();

    // The key suffixes of the stored values ("UD" for User Defined).
    static QString KeySuffix(Button b);
    static QString CaptionKeySuffix(Caption c);

signals:
    void OnStart();
    void OnOpen();
    void OnSave();
    void OnClose();
    void OnSetup();
    void OnPrint();
    void OnUserDefined();
    void OnHelp();
    void OnAbout();
    void OnExit();
    void PropertyChanged(const QString& key);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void Clicked(int index);
    void UpdateStartButton();
    void UpdateVisibility();
    void UpdateCaptions();
    void ApplyFont();

    std::array<QPushButton*, kButtons> m_buttons{};
    std::array<QString, kCaptions> m_captions;
    std::array<bool, kButtons> m_show{};
    long m_startMode = 0;
    bool m_enabled = true;
};
