/*
 * Holds one translatable text under a key, and passes each text set later to a callback; the
 * initial text is not applied.
 */
#include "ui/translation_item.h"

namespace ui {

TranslationItem::TranslationItem(QString key, QString text, std::function<void(const QString&)> apply,
                                 QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_text(std::move(text)), m_apply(std::move(apply)) {
    setObjectName(m_key);
}

void TranslationItem::SetText(const QString& text) {
    m_text = text;
    if (m_apply) m_apply(text);
}

}  // namespace ui
