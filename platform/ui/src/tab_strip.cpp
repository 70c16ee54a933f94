/*
 * Joins a tab bar and a widget stack into pages that a handler can refuse to switch to. Keys, tabs
 * and stack pages are appended together, so one index serves all three. m_selected is the
 * authority: SelectTab asks through BeforeTabChange, then moves bar and stack and emits
 * TabChanged. Clicks reach the same path through BarChanged.
 */
#include "ui/tab_strip.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace ui {

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)), m_stack(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);
    m_bar->setExpanding(false);
    m_bar->setDrawBase(true);
    connect(m_bar, &QTabBar::currentChanged, this, &TabStrip::BarChanged);
}

int TabStrip::AddPage(const QString& key, const QString& caption, QWidget* page) {
    m_keys.append(key);
    m_stack->addWidget(page);
    // Adding the first tab makes the bar emit currentChanged, which would run BarChanged while the
    // page is half added.
    const QSignalBlocker block(m_bar);
    const int index = m_bar->addTab(caption);
    if (m_selected < 0) {
        m_selected = index;
        m_bar->setCurrentIndex(index);
        m_stack->setCurrentIndex(index);
    } else {
        m_bar->setCurrentIndex(m_selected);
    }
    return index;
}

int TabStrip::Count() const {
    return m_bar->count();
}

QString TabStrip::Key(int index) const {
    return index >= 0 && index < m_keys.size() ? m_keys[index] : QString();
}

int TabStrip::IndexOfKey(const QString& key) const {
    return static_cast<int>(m_keys.indexOf(key));
}

QWidget* TabStrip::Page(int index) const {
    return m_stack->widget(index);
}

QString TabStrip::Caption(int index) const {
    return m_bar->tabText(index);
}

void TabStrip::SetCaption(int index, const QString& caption) {
    m_bar->setTabText(index, caption);
}

bool TabStrip::SelectTab(int index) {
    if (index < 0 || index >= Count()) return false;
    // Already there counts as success, without either signal.
    if (index == m_selected) return true;
    bool cancel = false;
    emit BeforeTabChange(index, &cancel);
    // A handler may itself have chosen another page meanwhile.
    if (cancel) return m_selected == index;
    m_selected = index;
    {
        // Blocked, or moving the bar would come back through BarChanged.
        const QSignalBlocker block(m_bar);
        m_bar->setCurrentIndex(index);
    }
    m_stack->setCurrentIndex(index);
    // Emitted last, when bar, stack and m_selected agree.
    emit TabChanged(index);
    return true;
}

void TabStrip::BarChanged(int index) {
    // The bar moved on its own (a click or a key): put it back, then ask as SelectTab does.
    {
        const QSignalBlocker block(m_bar);
        m_bar->setCurrentIndex(m_selected);
    }
    SelectTab(index);
}

}  // namespace ui
