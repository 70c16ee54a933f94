// CXmlParser: the settings profile "Lossdesk.XML" (docs/lossdesk-profile.md). It makes the file
// when it is missing, loads it once, finds or makes the elements of a setting, and writes the
// whole document back in one piece when its owner saves.
//
// Layout: the root "Component" (attributes "Name" and "ConfigurationVersion"), a text line
// "!--- This is the profile for the App QMB-7740 settings ---", one element per module serial
// number ("SN" + the number; "SNNoSerialNumber" for none) and under it one element per setting,
// named by its key, with the children "Value" and "SecurityLevelRequired". Every value is text.
//
// The first file is three lines of ASCII ending in CR LF, without an XML declaration; later
// saves write the document as UTF-8, without a declaration. A save replaces the file atomically
// (a failed save leaves the old file as it was), as a program that opens it for writing would:
// only a regular file the user may write, through a link that stays. Only a regular file is
// read (a pipe, a device, a folder is refused with words, never waited on). The file is parsed
// without network access, entity substitution or DTD loading, and what the program does not
// know (elements, attributes, comments, text) is kept. A file that is not well-formed XML, or
// larger than 16 MiB, is renamed "Lossdesk.XML.bad" (replacing an older one), a warning is given
// and a new profile made; in a shared folder (open to all, sticky) another user's file is
// neither moved nor replaced.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

struct _xmlDoc;
struct _xmlNode;

// One setting as the profile and the settings exchange it.
struct ProfileSetting {
    QString Key;
    qint16 SecurityLevelRequired = 0;
    QVariant Value;
};

class CXmlParser {
public:
    static constexpr const char* kFileName = "Lossdesk.XML";
    static constexpr qint64 kMaxBytes = qint64(16) << 20;

    // `warn` receives the warnings (a profile set aside as damaged).
    explicit CXmlParser(std::function<void(const QString&)> warn = {});
    ~CXmlParser();
    CXmlParser(const CXmlParser&) = delete;
    CXmlParser& operator=(const CXmlParser&) = delete;

    // Opens the profile of `configFolder`, making it first when it is missing. Throws AppError
    // (its source ending in " in InitXMLFile") when it can be neither made nor read.
    void OpenProfile(const QString& configFolder);
    bool HasDocument() const { return m_doc != nullptr; }
    QString ProfilePath() const;

    // `serial` receives "SN" + itself; true when the root has an element of that name.
    bool IsModuleSNExist(QString& serial);
    // The setting's text; the default (with its type) and the level given when the module, the
    // setting or its "Value" is missing. Throws AppError without a loaded document.
    void GetSettingOrDefault(const QString& serial, ProfileSetting& record, const QString& key, qint16 level,
                             const QVariant& defaultValue);
    // Writes the setting into the document in memory (Save writes the file). Throws AppError
    // without a loaded document.
    void StoreSetting(const QString& serial, const ProfileSetting& record);
    // Writes the whole document once; 0, or the errno value of the failure.
    int Save();

    // The element name of a serial number: "SNNoSerialNumber" for the empty one, else the
    // trimmed number with "SN" in front unless it begins with it.
    static QString ModuleElementName(const QString& serial);
    // The text a value is stored as: "True"/"False", decimal digits, or the text itself.
    static QString ValueText(const QVariant& value);

    // For the fuzz target: loads a document from bytes (false when it is not well-formed).
    bool LoadBytes(const QByteArray& bytes);
    QByteArray Serialize() const;

private:
    void GetSetting(const QString& serial, const QString& key, ProfileSetting& record);
    void SetSetting(const QString& serial, const ProfileSetting& record);
    void Load();
    void Free();

    std::function<void(const QString&)> m_warn;
    QString m_folder;
    _xmlDoc* m_doc = nullptr;
};
