/*
 * Makes Return and Enter click the focused push or tool button, through one event filter on the
 * application that consumes the key press.
 */
#include "ui/enter_on_buttons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace ui {

namespace {

class EnterOnButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The numeric pad's Enter carries KeypadModifier, so that one is ignored; Shift+Enter or
        // Ctrl+Enter passes on.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        // A key goes to the widget with the focus: a button that receives it is the focused one.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))) return false;
        if (!button->isEnabled() || !button->isVisible()) return false;
        // A held key clicks once: its repeats are consumed without a click.
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
};

QPointer<EnterOnButtons> g_filter;

}  // namespace

void InstallEnterOnButtons() {
    // The QPointer turns null when qApp deletes its child filter, so a later application can get a
    // new one.
    if (g_filter || !qApp) return;
    g_filter = new EnterOnButtons(qApp);
    qApp->installEventFilter(g_filter);
}

}  // namespace ui
