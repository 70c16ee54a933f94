// frmAbout: the modal about window: the about panel and an OK button. When it loads it fills
// the panel's contact data, takes its caption from the application's title, translates its
// texts and puts the current year into the copyright line; a failing step is logged and the
// next one runs, so the window always opens.
#pragma once

#include <QDialog>

class QPushButton;
class XAbout;

class frmAbout : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "frmAbout")
public:
    explicit frmAbout(QWidget* owner = nullptr);

    XAbout* Panel() const { return m_about; }
    QPushButton* CloseButton() const { return m_close; }
    // The window's own controls, for the translator.
    QList<QObject*> Controls() const;
    // The copyright text with every "%1%" made the year.
    static QString CopyrightOfYear(QString text, int year);

private:
    void Form_Load();

    XAbout* m_about;
    QPushButton* m_close;
};
