/*
 * Reads single settings from the registry or from an INI file through one call. ReadSetting puts
 * the default into its result first, then lets GetRootKey decide where to look: a root name leads
 * to the registry, the path of an existing regular file to the INI reader. Unless a text is wanted
 * and a text is stored, a registry value is turned into its stored bytes, and size limits and
 * conversions work on those. Nothing is kept between calls, so the INI file is read anew each
 * time.
 */
#include "ModRegistry.h"

#include <QFile>

#include <cstring>
#include <string>

#include "registry/registry.h"
#include "system/filequery.h"
#include "system/files.h"

namespace ModRegistry {
namespace {

constexpr int kIniBuffer = 255;   // characters, with the terminating zero

std::optional<reg::Root> RegistryRoot(long code) {
    switch (code) {
        case RootClassesRoot: return reg::Root::ClassesRoot;
        case RootCurrentUser: return reg::Root::CurrentUser;
        case RootLocalMachine: return reg::Root::LocalMachine;
        default: return std::nullopt;   // roots this platform's registry does not keep
    }
}

// The bytes a value is stored as: a text as UTF-16 with its terminating zero, a number as its
// four little-endian bytes.
std::vector<std::uint8_t> Bytes(const reg::Value& v) {
    std::vector<std::uint8_t> b;
    if (v.type == reg::ValueType::Dword) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v.dword >> (8 * i)));
    } else if (v.type == reg::ValueType::Binary) {
        b = v.bytes;
    } else {
        const QString text = QString::fromUtf8(v.text.data(), static_cast<qsizetype>(v.text.size()));
        for (QChar c : text) {
            b.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
            b.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
        }
        // The terminating zero counts in the size: "1" becomes 31 00 00 00, four bytes.
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// Only a regular file of at most kMaxIniBytes is read, found as every file of ours is (never
// through another user's link in a shared folder); a pipe or a device is never opened.
bool ReadIniFile(const QString& path, QByteArray& bytes) {
    std::string read;
    if (sys::ReadFile(QFile::encodeName(path).toStdString(), read, static_cast<std::size_t>(kMaxIniBytes)) != 0)
        return false;
    bytes = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
    return true;
}

// The raw text of the key, if the section holds it.
std::optional<QString> IniValue(const QByteArray& file, const QString& section, const QString& key) {
    // The first match wins. A section that occurs twice is searched in both places, as each header
    // line sets inSection anew.
    bool inSection = false;
    for (QByteArray rawLine : file.split('\n')) {
        // trimmed also takes off the carriage return that a CR LF file leaves at the end of a
        // line.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        // Only the first "=" divides: "a = b = c" gives "b = c" for the key a.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

}  // namespace

QString CutAtNull(const QString& text) {
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

long GetRootKey(const QString& root) {
    const QString name = root.toUpper();
    if (name == QLatin1String("HKCU")) return RootCurrentUser;
    if (name == QLatin1String("HKLM")) return RootLocalMachine;
    if (name == QLatin1String("HKU")) return RootUsers;
    if (name == QLatin1String("HKDD")) return RootDynData;
    if (name == QLatin1String("HKCC")) return RootCurrentConfig;
    if (name == QLatin1String("HKCR")) return RootClassesRoot;
    // Names are tried first, so a file called HKCU is reached only by a longer path such as
    // "./HKCU". An empty text, a folder or a missing file gives RootNone.
    return !root.isEmpty() && sys::IsRegularFile(QFile::encodeName(root).toStdString()) ? RootIniFile : RootNone;
}

QString IniText(const QByteArray& file, const QString& section, const QString& key, const QString& defaultText) {
    // The default goes through the same steps as a value found: one pair of matching quotes is
    // removed and at most 254 characters are kept, 255 less the terminating zero.
    QString text = IniValue(file, section, key).value_or(defaultText);
    if (text.size() > 1 && ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) ||
                            (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))))
        text = text.mid(1, text.size() - 2);
    return text.left(kIniBuffer - 1);
}

long IniNumber(const QByteArray& file, const QString& section, const QString& key, long defaultNumber) {
    const std::optional<QString> text = IniValue(file, section, key);
    if (!text) return defaultNumber;
    // The digits at the start (an optional sign first), as far as they go; none is 0.
    const QByteArray s = text->toLatin1();
    qsizetype i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Held at 0xFFFFFFFF so that a long run of digits cannot overflow v; the cast below then
        // keeps the low 32 bits, and "4294967295" gives -1.
        if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;
    }
    return static_cast<long>(static_cast<std::int32_t>(negative ? -v : v));
}

// What the return value means depends on the source: a registry read gives a status, an INI read
// gives the length of the text or, for types other than "S", the number itself, with result left
// at the default.
long ReadSetting(const QString& root, const QString& keyPath, const QString& valueName, const QString& type,
                 const QVariant& defaultValue, QVariant& result) {
    long status = kStatusUnknownRoot;
    result = defaultValue;
    try {
        const long code = GetRootKey(root);
        if (code == RootNone) return kStatusUnknownRoot;
        const QString kind = type.toUpper();
        if (code == RootIniFile) {
            QByteArray file;
            const bool read = ReadIniFile(root, file);
            if (kind == QLatin1String("S")) {
                const QString text = read ? IniText(file, keyPath, valueName, defaultValue.toString())
                                          : defaultValue.toString().left(kIniBuffer - 1);
                result = text;
                return text.size();
            }
            return read ? IniNumber(file, keyPath, valueName, 0) : 0;
        }
        const std::optional<reg::Root> regRoot = RegistryRoot(code);
        // HKU, HKCC and HKDD are known names but RegistryRoot has no root for them, so they end
        // here.
        if (!regRoot) return reg::FileNotFound;
        reg::Key key;
        status = reg::Key::Open(*regRoot, keyPath.toStdString(), key);
        if (status != reg::Ok) return status;
        reg::Value value;
        if (kind == QLatin1String("S") || kind == QLatin1String("B") || kind == QLatin1String("D")) {
            status = key.GetValue(valueName.toStdString(), value);
            if (status != reg::Ok) return status;
        } else {
            return reg::Ok;   // any other type reads nothing
        }
        if (kind == QLatin1String("S")) {
            if (value.type == reg::ValueType::String) {
                result = CutAtNull(QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size())));
            } else {
                const std::vector<std::uint8_t> b = Bytes(value);
                // A value that is no text is read byte for byte up to the first zero: the number
                // 0x4241 has the bytes 41 42 00 00 and reads "AB".
                result = CutAtNull(QString::fromLatin1(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())));
            }
            return reg::Ok;
        }
        const std::vector<std::uint8_t> b = Bytes(value);
        const std::size_t limit = kind == QLatin1String("B") ? 2 : 4;
        // The stored size decides, not the value: a number has four bytes, so asking for it as "B"
        // gives kStatusMoreData and result keeps the default.
        if (b.size() > limit) return kStatusMoreData;
        std::uint32_t n = 0;
        // Missing high bytes count as zero: FF FF read as "D" gives 65535, not -1, and 01 02 gives
        // 0x0201, or 513.
        for (std::size_t i = 0; i < b.size(); ++i) n |= static_cast<std::uint32_t>(b[i]) << (8 * i);
        if (kind == QLatin1String("B")) result = static_cast<std::uint16_t>(n) != 0;
        else result = static_cast<qint32>(n);
        return reg::Ok;
    } catch (...) {
        return status;
    }
}

}  // namespace ModRegistry
