// Fuzz target of Lossdesk's readers of outside bytes: the settings profile (any bytes loaded as
// the profile, every setting looked up, written back and saved to memory) and INI files (the
// first byte chooses which).
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "CAppConfig.h"
#include "CXmlParser.h"
#include "ModRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] % 2 == 0) {
        CXmlParser parser;
        if (!parser.LoadBytes(bytes)) return 0;
        ProfileSetting record;
        QString serial;
        parser.IsModuleSNExist(serial);
        for (const QString& key : CAppConfig::Keys()) {
            parser.GetSettingOrDefault(QString(), record, key, 0, QStringLiteral("default"));
            parser.StoreSetting(QString(), record);
        }
        parser.Serialize();
    } else {
        for (const char* key : {"City", "Province", "x"}) {
            ModRegistry::IniText(bytes, QStringLiteral("Shell"), QString::fromLatin1(key), QStringLiteral("d"));
            ModRegistry::IniNumber(bytes, QStringLiteral("Shell"), QString::fromLatin1(key), 0);
        }
    }
    return 0;
}
