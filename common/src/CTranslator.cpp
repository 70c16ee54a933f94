/*
 * Reads a control's text through Qt's property system, hands it with a section and a key to the
 * translator component, and writes the answer back. TranslateControls chooses the properties by
 * type name and calls itself for controls that hold others; TranslateControl completes the key and
 * does the reading and writing; Translate and TranslateWithFont make the component call. A failing
 * translation throws, and so does a control that lacks the property asked for, which ends the
 * whole pass with the earlier controls already translated. Initialize sets the language that
 * PatchFont later goes by.
 */
#include "common/CTranslator.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaClassInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <stdexcept>

#include "com/bstr.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "translator/translator.h"

namespace {

// Both sides hold UTF-16, so the units are reinterpreted and not converted. The length goes along,
// so the view does not end at a NUL inside the text.
com::Bstr B(const QString& s) { return com::Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), s.size())); }

QString Q(const com::Bstr& b) {
    const std::u16string_view v = b.View();
    return QString(reinterpret_cast<const QChar*>(v.data()), static_cast<qsizetype>(v.size()));
}

// The names a property may go by on a Qt control.
QStringList NamesOf(const QString& property) {
    // The order matters, since PropertyName takes the first name the control has: a control's own
    // Caption wins over Qt's text. A group box has neither and is reached by "title"; a plain text
    // edit asked for "Text" is reached by "plainText".
    if (property.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("Caption"), QStringLiteral("text"), QStringLiteral("title")};
    if (property.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("Text"), QStringLiteral("text"), QStringLiteral("plainText")};
    if (property.compare(QLatin1String("Font"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("Font"), QStringLiteral("font")};
    return {property};
}

// The name under which the control has the property, static or dynamic; throws when none.
QByteArray PropertyName(const QObject* o, const QString& property) {
    for (const QString& name : NamesOf(property)) {
        const QByteArray n = name.toLatin1();
        // Qt looks properties up with regard to case, and reading a missing one just gives an
        // invalid value. Testing for the name first turns a wrong name into an exception instead
        // of an empty text.
        if (o->metaObject()->indexOfProperty(n.constData()) >= 0 || o->dynamicPropertyNames().contains(n)) return n;
    }
    throw std::invalid_argument("control \"" + o->objectName().toStdString() + "\" (" +
                                CTranslator::ControlTypeName(o).toStdString() + ") has no property " +
                                property.toStdString());
}

QList<QObject*> XControlsOf(QObject* control) {
    QList<QObject*> inner;
    // The direct connection runs XControls before invokeMethod returns, so the list is filled by
    // then. The method must be known to Qt's meta-object system (a slot or Q_INVOKABLE) and return
    // this very list type.
    if (!QMetaObject::invokeMethod(control, "XControls", Qt::DirectConnection, Q_RETURN_ARG(QList<QObject*>, inner)))
        throw std::invalid_argument("control \"" + control->objectName().toStdString() + "\" offers no XControls");
    return inner;
}

}  // namespace

CTranslator::CTranslator() { com::ThrowIfFailed(com::CreateInstance(CLSID_Translator, &m_component)); }

CTranslator::~CTranslator() = default;

int CTranslator::Initialize(const QString& dictionaryFile, const QString& languageFile, const QVariant& languageId,
                            const QString& chineseFontName, double chineseFontSize) {
    bool numeric = false;
    // 1033, "1033" and " 1033 " all count as numeric. Other text goes to the component as a
    // string, and an invalid value leaves the variant empty.
    const int id = languageId.toString().trimmed().toInt(&numeric);
    com::Variant language;
    if (numeric) language = com::Variant(LONG(id));
    else if (languageId.isValid()) language = com::Variant(std::u16string_view(reinterpret_cast<const char16_t*>(
                                                                    languageId.toString().utf16()),
                                                                languageId.toString().size()));
    m_component->Initialize(B(dictionaryFile), B(languageFile), &language, B(chineseFontName), chineseFontSize);
    if (numeric) {
        m_languageId = id;
    } else {
        com::ComPtr<ITranslatorSettings> settings;
        LONG settled = 0;
        // If the settings cannot be had, the language stays 0, which is neither Chinese nor
        // Cyrillic, so PatchFont then returns fonts unchanged.
        if (SUCCEEDED(m_component->get_Settings(&settings)) && settings) settings->get_LanguageId(&settled);
        m_languageId = settled;
    }
    LONG status = 0;
    m_component->get_Status(&status);
    return status;
}

QString CTranslator::ControlTypeName(const QObject* o) {
    const QMetaObject* mo = o->metaObject();
    const int info = mo->indexOfClassInfo("ControlType");
    // Class information is inherited, so a class derived from one that declares a ControlType has
    // the same type unless it declares its own.
    if (info >= 0) return QString::fromLatin1(mo->classInfo(info).value());
    const QVariant declared = o->property("ControlType");
    if (declared.isValid()) return declared.toString();
    // These casts accept derived classes too: a QTextBrowser is a "TextBox" because it is a
    // QTextEdit.
    if (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o))
        return QStringLiteral("TextBox");
    if (qobject_cast<const QLabel*>(o)) return QStringLiteral("Label");
    if (qobject_cast<const QCheckBox*>(o)) return QStringLiteral("CheckBox");
    if (qobject_cast<const QRadioButton*>(o)) return QStringLiteral("OptionButton");
    if (qobject_cast<const QPushButton*>(o)) return QStringLiteral("CommandButton");
    if (qobject_cast<const QGroupBox*>(o)) return QStringLiteral("Frame");
    if (qobject_cast<const QTreeWidget*>(o)) return QStringLiteral("ListView");
    if (qobject_cast<const QToolBar*>(o)) return QStringLiteral("Toolbar");
    return QString::fromLatin1(mo->className());
}

void CTranslator::TranslateControls(const QList<QObject*>& controls, const QString& section, const QString& key) {
    const auto is = [](const QString& type, std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (type.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    for (QObject* control : controls) {
        // Null entries are skipped. For the others the first matching branch decides, and a type
        // without a branch is left untouched.
        if (!control) continue;
        const QString type = ControlTypeName(control);
        if (is(type, {"TextBox"})) {
            TranslateControl(control, QStringLiteral("Text"), QStringLiteral("Font"), section, key);
        } else if (is(type, {"Label", "CommandButton", "CheckBox", "Frame", "OptionButton", "SSCommand",
                             "XSeparatorFrame", "XSeparator", "iLabelX"})) {
            TranslateControl(control, QStringLiteral("Caption"), QStringLiteral("Font"), section, key);
        } else if (is(type, {"TranslationItem"})) {
            // The item's own Key replaces the caller's key, so items in one list can have
            // different entries.
            TranslateControl(control, QStringLiteral("Text"), QStringLiteral("Font"), section,
                             control->property("Key").toString());
        } else if (is(type, {"iPanelX"})) {
            TranslateControl(control, QStringLiteral("TitleText"), QStringLiteral("TitleFont"), section, key);
        } else if (is(type, {"iSwitchLedX"})) {
            TranslateControl(control, QStringLiteral("Caption"), QStringLiteral("CaptionFont"), section, key);
        } else if (is(type, {"XQmbButtons"})) {
            // The type name itself becomes the section, and the empty key makes TranslateControl
            // look up each inner button by its object name.
            TranslateControls(XControlsOf(control), type, QString());
        } else if (is(type, {"ConfirmNotSaved", "OpenSaveDlg"})) {
            TranslateControls(XControlsOf(control), section, key);
        } else if (is(type, {"PowerMessage"})) {
            // Both texts go under the same section and key, so the text itself is what tells the
            // two requests apart.
            TranslateControl(control, QStringLiteral("Caption"), QString(), section, key);
            TranslateControl(control, QStringLiteral("Info"), QString(), section, key);
        } else if (is(type, {"ListView"})) {
            // Column headers, in the section of the window that holds the list, under its name.
            const QString parentType = control->parent() ? ControlTypeName(control->parent()) : QString();
            // A tree widget gets here by its Qt class, a table widget only by declaring the type
            // "ListView", as its class name matches no branch. For a list "lstFiles" in a window
            // of type "FormMain", each header is looked up in section "FormMain" under key
            // "lstFiles".
            if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
                QTreeWidgetItem* header = tree->headerItem();
                for (int c = 0; c < tree->columnCount(); ++c)
                    header->setText(c, TranslateWithFont(header->text(c), tree->font(), parentType, tree->objectName()));
            } else if (auto* table = qobject_cast<QTableWidget*>(control)) {
                // A column without a header item gives null and is passed over.
                for (int c = 0; c < table->columnCount(); ++c)
                    if (QTableWidgetItem* h = table->horizontalHeaderItem(c))
                        h->setText(TranslateWithFont(h->text(), table->font(), parentType, table->objectName()));
            }
        } else if (is(type, {"Toolbar"})) {
            QList<QObject*> buttons;
            if (auto* bar = qobject_cast<QToolBar*>(control))
                for (QAction* a : bar->actions()) buttons << a;
            const QString parentType = control->parent() ? ControlTypeName(control->parent()) : QString();
            // The actions are translated as controls of their own, so an action needs a declared
            // type such as "IButton"; a plain QAction or a separator has type "QAction" and keeps
            // its text. The tool bar's name is the key, and when it is empty each action's own
            // name is used.
            TranslateControls(buttons, parentType, control->objectName());
        } else if (is(type, {"IButton"})) {
            TranslateControl(control, QStringLiteral("Caption"), QString(), section, key);
        }
        // Any other control (pictures, grids, timers...) keeps its texts.
    }
}

void CTranslator::TranslateControl(QObject* item, const QString& property, const QString& fontProperty,
                                   const QString& section, const QString& key) {
    if (property.isEmpty()) return;
    QString k = key;
    // A section without a key means the item's own entry: section "FormMain" and control "cmdOk"
    // give key "cmdOk". Without a section the key stays empty.
    if (k.isEmpty() && !section.isEmpty())
        k = ControlTypeName(item).compare(QLatin1String("TranslationItem"), Qt::CaseInsensitive) == 0
                ? item->property("Key").toString()
                : item->objectName();
    const QByteArray textName = PropertyName(item, property);
    const QString text = item->property(textName.constData()).toString();
    QString translated;
    if (fontProperty.isEmpty()) {
        translated = Translate(text, section, k);
    } else {
        const QByteArray fontName = PropertyName(item, fontProperty);
        translated = TranslateWithFont(text, item->property(fontName.constData()).value<QFont>(), section, k);
    }
    // Both property names are resolved and the translation is done before this write, so an
    // exception leaves the item as it was. The write runs the property's setter, and a line edit
    // may emit textChanged from here.
    item->setProperty(textName.constData(), translated);
}

QString CTranslator::Translate(const QString& text, const QString& section, const QString& key) {
    com::Bstr out;
    // The empty variant stands for no font.
    com::ThrowIfFailed(m_component->Translate(B(text), com::Variant(), B(section), B(key), &out));
    return Q(out);
}

QString CTranslator::TranslateWithFont(const QString& text, const QFont& font, const QString& section,
                                       const QString& key) {
    // The component is handed the font's description; it does nothing with it.
    com::Bstr out;
    com::ThrowIfFailed(
        m_component->Translate(B(text), com::Variant(B(font.toString())), B(section), B(key), &out));
    return Q(out);
}

StdFont CTranslator::CreateFont(const QString& name, double size, std::optional<int> charset) {
    StdFont f;
    f.font = QFont(name);
    // Qt accepts only point sizes above zero, so any other size leaves the default one in place.
    if (size > 0) f.font.setPointSizeF(size);
    if (charset) f.charset = *charset;
    return f;
}

StdFont CTranslator::PatchFont(const StdFont& font) {
    // Languages 2052 and 1028 both give 4 under the mask and count as Chinese. A font without the
    // Chinese character set is then replaced whole, name and size, by the one in the component's
    // settings; one that has it is returned unchanged. Under 1049 (25) or 1026 (2) the font stays
    // and only its character set becomes 204.
    if (IsLanguageChinese() && font.charset != kChineseCharset) {
        com::ComPtr<ITranslatorSettings> settings;
        com::ThrowIfFailed(m_component->get_Settings(&settings));
        com::Bstr name;
        double size = 0;
        com::ThrowIfFailed(settings->get_ChineseFontName(&name));
        com::ThrowIfFailed(settings->get_ChineseFontSize(&size));
        return CreateFont(Q(name), size, kChineseCharset);
    }
    StdFont copy = CopyFont(font);
    if (IsCharsetCyrillic()) copy.charset = kCyrillicCharset;
    return copy;
}
