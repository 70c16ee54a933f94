#include "CXmlParser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>

#include "AppError.h"
#include "ModGlobal.h"
#include "system/filequery.h"
#include "system/files.h"

namespace {

const char kCommentLine[] = "!--- This is the profile for the App QMB-7740 settings ---";

// Parsing: no network, no entity substitution, no DTD; messages stay out of the output.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
QString Name(const xmlNode* n) { return QString::fromUtf8(reinterpret_cast<const char*>(n->name)); }

xmlNode* FirstChildElement(xmlNode* parent, const QString& name) {
    const QByteArray n = name.toUtf8();
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, X(n.constData())) == 0) return c;
    return nullptr;
}

// An element's own text: its text and CDATA children only. Entity references are not expanded.
QString OwnText(const xmlNode* element) {
    QByteArray text;
    for (const xmlNode* c = element->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += reinterpret_cast<const char*>(c->content);
    return QString::fromUtf8(text);
}

void SetOwnText(xmlNode* element, const QString& text) {
    // Only the element's text is replaced; what else it holds stays.
    for (xmlNode* c = element->children; c;) {
        xmlNode* next = c->next;
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
    const QByteArray t = text.toUtf8();
    xmlAddChild(element, xmlNewText(X(t.constData())));
}

// Appends a new element so that the file stays readable: on its own line, indented by its depth.
xmlNode* AppendElement(xmlNode* parent, const QString& name, int depth) {
    const QByteArray n = name.toUtf8();
    xmlNode* last = parent->last;
    const bool blankLast = last && last->type == XML_TEXT_NODE && last->content &&
                           QByteArray(reinterpret_cast<const char*>(last->content)).trimmed().isEmpty();
    if (blankLast) {
        xmlUnlinkNode(last);
        xmlFreeNode(last);
        last = parent->last;
    }
    const bool lineEnded = last && last->type == XML_TEXT_NODE && last->content &&
                           QByteArray(reinterpret_cast<const char*>(last->content)).endsWith('\n');
    const QByteArray indent((lineEnded ? "" : "\n") + QByteArray(2 * depth, ' '));
    xmlAddChild(parent, xmlNewText(X(indent.constData())));
    xmlNode* element = xmlNewNode(nullptr, X(n.constData()));
    xmlAddChild(parent, element);
    const QByteArray closing = "\n" + QByteArray(2 * (depth - 1), ' ');
    xmlAddChild(parent, xmlNewText(X(closing.constData())));
    return element;
}

}  // namespace

CXmlParser::CXmlParser(std::function<void(const QString&)> warn) : m_warn(std::move(warn)) {}

CXmlParser::~CXmlParser() { Free(); }

void CXmlParser::Free() {
    if (m_doc) xmlFreeDoc(m_doc);
    m_doc = nullptr;
}

QString CXmlParser::ProfilePath() const { return ModGlobal::JoinPath(m_folder, QString::fromLatin1(kFileName)); }

QString CXmlParser::ModuleElementName(const QString& serial) {
    QString name = serial.isEmpty() ? QStringLiteral("SNNoSerialNumber") : serial;
    name = name.trimmed();
    if (!name.startsWith(QLatin1String("SN"))) name.prepend(QLatin1String("SN"));
    return name;
}

QString CXmlParser::ValueText(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

void CXmlParser::OpenProfile(const QString& configFolder) {
    m_folder = configFolder;
    Free();
    try {
        const QString path = ProfilePath();
        if (!sys::Exists(QFile::encodeName(path).toStdString())) {
            const QByteArray first = QByteArray("<Component Name=\"App QMB-7740\" ConfigurationVersion=\"") +
                                     QByteArray(LOSSDESK_CONFIGURATION_VERSION) + "\">\r\n" + kCommentLine +
                                     "\r\n</Component>\r\n";
            // Made only where nothing is: whatever took the name meanwhile is read below.
            sys::AtomicWriteOptions options;
            options.noReplace = true;
            const int err = sys::WriteFileAtomic(QFile::encodeName(path).toStdString(),
                                                 std::string_view(first.constData(), first.size()), options);
            if (err && err != EEXIST)
                throw AppError(kErrorPathNotFound, QStringLiteral("Cannot make the settings profile %1: %2")
                                                       .arg(path, QString::fromStdString(sys::FileErrorText(err))));
        }
        Load();
    } catch (AppError& e) {
        e.Source += QStringLiteral(" in InitXMLFile");
        throw;
    }
}

bool CXmlParser::LoadBytes(const QByteArray& bytes) {
    Free();
    m_doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), "Lossdesk.XML", nullptr, kParseOptions);
    if (m_doc && !xmlDocGetRootElement(m_doc)) Free();
    return m_doc != nullptr;
}

namespace {

// Sets the damaged profile `path` aside as "<its name>.bad" in the folder walked to: the name
// itself is renamed (a link stays a link, nothing is followed), over an older ".bad". In a
// shared folder (open to all, sticky) neither the profile nor the older ".bad" is another
// user's to move or replace, nor is anything renamed where another user's link leads in a folder
// others may change. 0 or an errno value.
int SetAside(const std::string& path) {
    sys::FilePlace place;
    if (const int err = place.Walk(path, sys::FilePlace::kLocate)) return err;
    if (place.ThroughOthersLink()) return EACCES;
    struct stat st {};
    if (::fstatat(place.Folder(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!place.MayTakeOver(st)) return EACCES;
    const std::string bad = place.Name() + ".bad";
    struct stat older {};
    if (::fstatat(place.Folder(), bad.c_str(), &older, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(older.st_mode)) return EISDIR;
        if (!place.MayTakeOver(older)) return EACCES;
    } else if (errno != ENOENT) {
        return errno;
    }
    return ::renameat(place.Folder(), place.Name().c_str(), place.Folder(), bad.c_str()) == 0 ? 0 : errno;
}

QString ErrorText(int err) { return QString::fromStdString(sys::FileErrorText(err)); }

}  // namespace

void CXmlParser::Load() {
    const QString path = ProfilePath();
    const std::string name = QFile::encodeName(path).toStdString();
    std::string bytes;
    // Only a regular file is read (a pipe or a device is refused at once, never waited on).
    const int err = sys::ReadFile(name, bytes, static_cast<std::size_t>(kMaxBytes));
    if (err && err != EFBIG)
        throw AppError(kErrorPathNotFound, QStringLiteral("Cannot read the settings profile %1: %2").arg(path, ErrorText(err)));
    if (!err && LoadBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))) return;
    // Not a profile: set aside under another name and made anew, so the user's file is kept.
    const QString bad = path + QStringLiteral(".bad");
    const QString why = err == EFBIG ? QStringLiteral("too large") : QStringLiteral("not well-formed XML");
    if (const int moved = SetAside(name))
        throw AppError(kErrorPathNotFound, QStringLiteral("The settings profile %1 is %2 and cannot be set aside: %3")
                                               .arg(path, why, ErrorText(moved)));
    if (m_warn) m_warn(QStringLiteral("The settings profile %1 is %2; it was renamed %3 and a new one made.").arg(path, why, bad));
    OpenProfile(m_folder);
}

QByteArray CXmlParser::Serialize() const {
    if (!m_doc) return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    xmlSaveDoc(ctxt, m_doc);
    xmlSaveClose(ctxt);
    QByteArray out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

int CXmlParser::Save() {
    if (!m_doc) return ENOENT;
    const QByteArray bytes = Serialize();
    // The file read is the file replaced, as a program that opens it for writing would: a link
    // leads to it (and stays), the file keeps its owner, group and permission bits, and only a
    // regular file this user may write is replaced (never a device, a pipe or a folder, nor in
    // a shared folder another user's file).
    sys::AtomicWriteOptions options;
    options.asOpenForWriting = true;
    return sys::WriteFileAtomic(QFile::encodeName(ProfilePath()).toStdString(),
                                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), options);
}

bool CXmlParser::IsModuleSNExist(QString& serial) {
    serial = QStringLiteral("SN") + serial;
    return m_doc && FirstChildElement(xmlDocGetRootElement(m_doc), serial);
}

void CXmlParser::GetSetting(const QString& serial, const QString& key, ProfileSetting& record) {
    if (!m_doc) throw AppError(static_cast<std::int32_t>(0x800A005B), QStringLiteral("The settings profile is not loaded."));
    xmlNode* module = FirstChildElement(xmlDocGetRootElement(m_doc), ModuleElementName(serial));
    if (!module) {
        record.Key.clear();
        return;
    }
    xmlNode* setting = FirstChildElement(module, key);
    if (!setting) return;
    xmlNode* value = nullptr;
    for (xmlNode* c = setting->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (Name(c) == QLatin1String("SecurityLevelRequired")) {
            bool ok = false;
            const QString text = OwnText(c).trimmed();
            const int level = text.toInt(&ok);
            record.SecurityLevelRequired = ok && level >= -32768 && level <= 32767 ? static_cast<qint16>(level) : 0;
        } else if (Name(c) == QLatin1String("Value")) {
            value = c;
        }
    }
    // A setting without its value counts as missing.
    if (!value) return;
    record.Key = key;
    record.Value = OwnText(value);
}

void CXmlParser::GetSettingOrDefault(const QString& serial, ProfileSetting& record, const QString& key, qint16 level,
                                     const QVariant& defaultValue) {
    record.Key.clear();
    record.SecurityLevelRequired = level;
    GetSetting(serial, key, record);
    if (record.Key.isEmpty()) {
        record.Key = key;
        record.Value = defaultValue;
        record.SecurityLevelRequired = level;
    }
}

void CXmlParser::SetSetting(const QString& serial, const ProfileSetting& record) {
    if (!m_doc) throw AppError(static_cast<std::int32_t>(0x800A005B), QStringLiteral("The settings profile is not loaded."));
    xmlNode* root = xmlDocGetRootElement(m_doc);
    const QString moduleName = ModuleElementName(serial);
    xmlNode* module = FirstChildElement(root, moduleName);
    if (!module) module = AppendElement(root, moduleName, 1);
    xmlNode* setting = FirstChildElement(module, record.Key);
    if (!setting) setting = AppendElement(module, record.Key, 2);
    xmlNode* value = FirstChildElement(setting, QStringLiteral("Value"));
    if (!value) value = AppendElement(setting, QStringLiteral("Value"), 3);
    SetOwnText(value, ValueText(record.Value));
    xmlNode* level = FirstChildElement(setting, QStringLiteral("SecurityLevelRequired"));
    if (!level) level = AppendElement(setting, QStringLiteral("SecurityLevelRequired"), 3);
    SetOwnText(level, QString::number(record.SecurityLevelRequired));
}

void CXmlParser::StoreSetting(const QString& serial, const ProfileSetting& record) { SetSetting(serial, record); }
