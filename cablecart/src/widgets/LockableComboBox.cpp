/*
 * Withholds mouse presses, keys, the wheel and the popup from QComboBox while locked; a locked key
 * press is ignored, so the parent gets it.
 */
#include "widgets/LockableComboBox.h"

#include <QKeyEvent>

void LockableComboBox::mousePressEvent(QMouseEvent* e) {
    if (!m_locked) QComboBox::mousePressEvent(e);
}

void LockableComboBox::keyPressEvent(QKeyEvent* e) {
    if (!m_locked) QComboBox::keyPressEvent(e);
    else e->ignore();
}

void LockableComboBox::wheelEvent(QWheelEvent* e) {
    if (!m_locked) QComboBox::wheelEvent(e);
}

void LockableComboBox::showPopup() {
    if (!m_locked) QComboBox::showPopup();
}
