// A drop-down list that can be locked: a locked list shows its entry in grey on the button face
// and takes no choice of the user (mouse, keys, wheel); its enabled state is not touched.
#pragma once

#include <QComboBox>

class LockableComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool Locked READ Locked WRITE SetLocked)
public:
    explicit LockableComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    bool Locked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void showPopup() override;

private:
    bool m_locked = false;
};
