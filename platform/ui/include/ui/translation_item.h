// A text of a control that is not a control of its own (a label inside a standard dialog, a
// caption that a control keeps elsewhere), offered to the translator by its key: reading Text
// gives the text, writing it hands the translation to whoever owns the text.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>

#include <functional>

namespace ui {

class TranslationItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "TranslationItem")
    Q_PROPERTY(QString Key READ Key CONSTANT)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
public:
    TranslationItem(QString key, QString text, std::function<void(const QString&)> apply, QObject* parent = nullptr);

    QString Key() const { return m_key; }
    QString Text() const { return m_text; }
    void SetText(const QString& text);
    QFont Font() const { return m_font; }
    void SetFont(const QFont& font) { m_font = font; }

private:
    QString m_key;
    QString m_text;
    QFont m_font;
    std::function<void(const QString&)> m_apply;
};

}  // namespace ui
