// modRegistry: one setting read from the registry (platform/registry) or from an INI file,
// chosen by the name of its root: "HKCU", "HKLM", "HKCR" (and "HKU", "HKDD", "HKCC", which this
// platform's registry does not have: such a key is never found), compared without regard to
// case; any other name that names an existing file is that INI file.
//
// Type codes: "S" a text, "B" a Boolean (a value of at most 2 bytes), "D" a 32-bit number (at
// most 4 bytes). The status is 0 for success, a registry code for a failure (2: not found,
// 234: the value is larger than the type), 99 for a root that is neither; from an INI file it
// is the length of the text read, or for any other type the number read (the result then stays
// the default).
#pragma once

#include <QString>
#include <QVariant>

namespace ModRegistry {

inline constexpr long kStatusUnknownRoot = 99;
inline constexpr long kStatusMoreData = 234;
// An INI file read is bounded: a larger file counts as missing.
inline constexpr qint64 kMaxIniBytes = 1 << 20;

enum RootCode : long {
    RootNone = 0,
    RootIniFile = 1,
    RootClassesRoot = 0x80000000L,
    RootCurrentUser = 0x80000001L,
    RootLocalMachine = 0x80000002L,
    RootUsers = 0x80000003L,
    RootCurrentConfig = 0x80000005L,
    RootDynData = 0x80000006L,
};

long ReadSetting(const QString& root, const QString& keyPath, const QString& valueName, const QString& type,
                 const QVariant& defaultValue, QVariant& result);
long GetRootKey(const QString& root);
QString CutAtNull(const QString& text);

// INI files: the text of a key in a section (names without regard to case, blanks around the
// value and one pair of enclosing quotes removed, at most 254 characters), or the default; the
// whole number at the start of a key's text, or the default. Exposed for the fuzz target.
QString IniText(const QByteArray& file, const QString& section, const QString& key, const QString& defaultText);
long IniNumber(const QByteArray& file, const QString& section, const QString& key, long defaultNumber);

}  // namespace ModRegistry
