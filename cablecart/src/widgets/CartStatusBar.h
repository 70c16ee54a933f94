// The status bar of the main window: panels keyed "main" (the status text), "progress" (the
// place of the progress bar) and "connection" (a picture, a text and a tool tip for the state of
// the source).
#pragma once

#include <QFrame>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

class StatusPanel : public QFrame {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);
    QString Text() const { return m_text; }
    void SetText(const QString& text);
    QString PictureKey() const { return m_pictureKey; }
    void SetPicture(const QString& key, const QPixmap& picture);
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool visible) { setVisible(visible); }

private:
    QLabel* m_picture;
    QLabel* m_label;
    QString m_text, m_pictureKey;
};

class CartStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CartStatusBar(QWidget* parent = nullptr);
    // "main", "progress" or "connection"; null for any other key.
    StatusPanel* Panel(const QString& key) const { return m_panels.value(key); }

private:
    QMap<QString, StatusPanel*> m_panels;
};
