// CRegistry: a small cursor over the registry (platform/registry): a root, a base path, a current
// key path and a current value name, with navigation, reading with a default, writing by type
// and deletion. Every read, write and delete opens the key and lets it go before returning.
//
// Errors are raised as CartError with the number kRegistryError, the operation as source and a
// description naming the key or value: opening and creating a key always; a failed read when
// eErrorThrow is 2; a failed write when it is 1 (the default).
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

#include "registry/registry.h"

class CRegistry {
public:
    static constexpr std::uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
    static constexpr std::uint32_t HKEY_CURRENT_USER = 0x80000001u;
    static constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;
    // The object-error base 0x80040000 + 512.
    static constexpr std::int32_t kRegistryError = static_cast<std::int32_t>(0x80040200u);
    // Registry types of values.
    static constexpr std::int32_t REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4;

    std::uint32_t eRoot = HKEY_LOCAL_MACHINE;
    QString sRootKey = QStringLiteral("Software\\QUORVEL");
    QString sCurrentKey = sRootKey;
    QString sCurrentValueName;
    QVariant vCurrentValue;
    std::int32_t lGetValueType = 0;
    bool bLastActionStatus = true;
    std::int32_t eErrorThrow = 1;

    // Navigation: these touch no registry and end with an empty value name and value and a
    // true status.
    void SetRoot(std::uint32_t root, const QString& rootKey = QString());
    void MoveToRoot();
    void MoveUp();
    void MoveTo(const QString& subKey);

    // The value `valueName` (the current one when empty) of the current key as text (a number
    // in decimal), or `vDefault` when the key or value is missing and the default is not empty;
    // otherwise the value last read or given.
    QString GetValue(const QVariant& vDefault = QVariant(), const QString& valueName = QString());
    // Writes a text (REG_SZ), creating the key path when missing.
    bool SetValue(const QString& value, const QString& valueName = QString());
    // Writes by type: 0 the key's default value (text), 1 REG_SZ, 2 REG_DWORD (32-bit whole
    // number), 3 REG_BINARY (the bytes); any other type writes nothing.
    bool SetValueEx(const QVariant& value, const QString& valueName = QString(), std::int32_t valueType = 1);
    // Deletes the key `key` (the current one when empty) when it has no subkeys.
    bool DeleteKey(const QString& key = QString());
    bool DeleteValue(const QString& value = QString());
    // Creates (or opens) `newKey` below the current key (bIsSubKey) or below the root.
    bool CreateKey(const QString& newKey, bool bIsSubKey = false);

    // The text before the first NUL character.
    static QString TrimAtNull(const QString& text);

private:
    void NavigationReset();
    // Opens (or creates) the current key; raises on failure, with a false status.
    reg::Key OpenRegKey(bool create);
    bool Write(const QVariant& value, const QString& valueName, std::int32_t valueType, const QString& source);
};
