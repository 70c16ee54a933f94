// CTranslator: translates the texts a program shows, single texts on request and every text of a
// window's controls in one call, through the translator component (outside/translator, created
// by class identifier). Both programs use it.
//
// Controls are Qt objects. A control's type name (what TranslateControls goes by, compared
// without regard to case) is its class's "ControlType" class information (our own controls
// declare one), else its "ControlType" property, else the toolkit name of its Qt class: a line
// edit or text edit is a "TextBox", a label a "Label", a push button a "CommandButton", a check
// box a "CheckBox", a radio button an "OptionButton", a group box a "Frame", a tree widget a
// "ListView", a tool bar a "Toolbar"; else its class name. Properties are read and written by
// name; "Caption" is the control's Caption property, else its text or title; "Text" its Text
// property, else its text; "Font" its Font property, else its font.
#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

#include "com/ptr.h"

struct ITranslator;

// A font as the programs hand it around: a Qt font and the character set it is meant for
// (0 ANSI, 136 Chinese, 204 Cyrillic...).
struct StdFont {
    QFont font;
    int charset = 0;
};

class CTranslator {
public:
    static constexpr int kChineseCharset = 136;
    static constexpr int kCyrillicCharset = 204;

    // Creates the translator component; throws com::ComError when it cannot be created.
    CTranslator();
    ~CTranslator();
    CTranslator(const CTranslator&) = delete;
    CTranslator& operator=(const CTranslator&) = delete;

    int InitializationLamnguageId() const { return m_languageId; }
    void SetInitializationLamnguageId(int id) { m_languageId = id; }
    bool IsLanguageChinese() const { return (m_languageId & 0x3FF) == 4; }
    bool IsCharsetCyrillic() const {
        const int primary = m_languageId & 0x3FF;
        return primary == 25 || primary == 2;
    }

    // Initialises the component (a failing call is ignored) and keeps the language: the one
    // given when it is numeric, else the one the component settled on. Gives the component's
    // status (3: its default translation).
    int Initialize(const QString& dictionaryFile, const QString& languageFile, const QVariant& languageId,
                   const QString& chineseFontName, double chineseFontSize);

    void TranslateControls(const QList<QObject*>& controls, const QString& section, const QString& key);
    // An empty font property hands the component no font.
    void TranslateControl(QObject* item, const QString& property, const QString& fontProperty, const QString& section,
                          const QString& key);
    QString Translate(const QString& text, const QString& section = QString(), const QString& key = QString());
    QString TranslateWithFont(const QString& text, const QFont& font, const QString& section, const QString& key);

    static StdFont CopyFont(const StdFont& font) { return font; }
    static StdFont CreateFont(const QString& name, double size, std::optional<int> charset = std::nullopt);
    StdFont PatchFont(const StdFont& font);

    // The type name TranslateControls goes by (see above).
    static QString ControlTypeName(const QObject* control);

private:
    com::ComPtr<ITranslator> m_component;
    int m_languageId = 0;
};
