/*
 * Shows one item of a text list with up and down arrows to step through it. Buttons, keys and
 * wheel go through Step to SetListIndex, which checks the range, redraws and emits Change. An
 * index of -1 means that nothing is chosen. Show must follow any change of items or index, since
 * it also enables the arrows.
 */
#include "ui/up_down_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ui {

UpDownList::UpDownList(QWidget* parent)
    : QWidget(parent), m_text(new QLabel(this)), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_text->setFixedHeight(24);
    m_text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(60);
    m_text->setBackgroundRole(QPalette::Base);
    m_text->setAutoFillBackground(true);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        // Clicking an arrow leaves the keyboard focus alone.
        b->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down keeps stepping.
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
    }
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->setAlignment(Qt::AlignVCenter);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(m_text, 1);
    row->addLayout(arrows);
    // Up goes on to the next item of the list, down back to the previous one.
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownList::AddItem(const QString& text) {
    m_items.push_back(text);
    // The new item is not selected, but the up arrow may become usable.
    Show();
}

void UpDownList::Clear() {
    // Taken before the reset: clearing a list with no choice emits no Change.
    const bool changed = m_index != -1;
    m_items.clear();
    m_index = -1;
    Show();
    if (changed) emit Change();
}

void UpDownList::SetListIndex(int index) {
    if (index < 0 || index >= ListCount() || index == m_index) return;
    m_index = index;
    Show();
    emit Change();
}

void UpDownList::Step(int delta) {
    if (m_items.isEmpty()) return;
    // With nothing chosen, either direction picks the first item. Steps past an end are refused by
    // SetListIndex.
    SetListIndex(m_index < 0 ? 0 : m_index + delta);
}

void UpDownList::Show() {
    m_text->setText(Text());
    // At -1 with items present, up is enabled and down is not.
    m_up->setEnabled(m_index + 1 < ListCount());
    m_down->setEnabled(m_index > 0);
}

void UpDownList::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) Step(+1);
    else if (e->key() == Qt::Key_Down) Step(-1);
    else QWidget::keyPressEvent(e);
}

void UpDownList::wheelEvent(QWheelEvent* e) {
    if (e->angleDelta().y() != 0) Step(e->angleDelta().y() > 0 ? +1 : -1);
    e->accept();
}

}  // namespace ui
