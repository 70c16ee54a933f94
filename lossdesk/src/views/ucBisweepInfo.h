// ucBisweepInfo: the reading of an automatic bidirectional test (loss, ORL and reference per
// direction and wavelength, length, dispersion) on a coloured background, with a side pane the
// user collapses. Nothing writes its table: it shows its design texts and switches colours.
#pragma once

#include <QList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;

class ucBisweepInfo : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ucBisweepInfo")
public:
    explicit ucBisweepInfo(QWidget* parent = nullptr);

    void SwitchResultWindowColor();
    // The side pane's button: collapses a pane of 50 twips or more, opens a smaller one to 3000.
    void Command1Click();

    QWidget* Picture1() const { return m_picture; }
    QList<QLabel*> SwitchedLabels() const { return m_switched; }
    QLabel* LinkCaption() const { return m_link; }
    QList<QFrame*> Lines() const { return m_lines; }
    QSplitter* Splitter() const { return m_splitter; }
    QPushButton* PaneButton() const { return m_button; }
    int ButtonImage() const { return m_image; }

private:
    QWidget* m_picture;
    QList<QLabel*> m_switched;
    QLabel* m_link;
    QList<QFrame*> m_lines;
    QSplitter* m_splitter;
    QPushButton* m_button;
    int m_image = 1;
};
