/*
 * Reads, writes and deletes registry values through a cursor whose position is plain member data.
 * Navigation just edits sCurrentKey; the key is opened when a value or key operation runs, so a
 * wrong path shows up there. A non-empty value name passed to GetValue or a write becomes the
 * current one and serves later calls that pass none, until a navigation step clears it. GetValue
 * and the writes report through bLastActionStatus, and eErrorThrow decides whether a failure also
 * raises.
 */
#include "settings/CRegistry.h"

#include <QByteArray>

#include <cmath>
#include <limits>
#include <vector>

#include "app/CartError.h"
#include "registry/registry.h"

namespace {

// An unknown root leaves `out` unset, so callers must test the result before using it; they do so
// by short circuit of && or ||.
bool RootOf(std::uint32_t root, reg::Root& out) {
    switch (root) {
        case CRegistry::HKEY_CLASSES_ROOT: out = reg::Root::ClassesRoot; return true;
        case CRegistry::HKEY_CURRENT_USER: out = reg::Root::CurrentUser; return true;
        case CRegistry::HKEY_LOCAL_MACHINE: out = reg::Root::LocalMachine; return true;
        default: return false;
    }
}

std::string Utf8(const QString& s) { return s.toStdString(); }

[[noreturn]] void Raise(const QString& source, const QString& description) {
    throw CartError(CRegistry::kRegistryError, description, source);
}

// A variant as a 32-bit whole number, as the automation conversion does (halves to even);
// false when it is not a number or does not fit.
bool ToLong(const QVariant& v, std::int32_t& out) {
    bool ok = false;
    // Text is trimmed and parsed as a number, so " 12 " gives 12; rounding in the default mode
    // takes 2.5 to 2 and 3.5 to 4.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    const double r = std::nearbyint(d);
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

}  // namespace

QString CRegistry::TrimAtNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

void CRegistry::NavigationReset() {
    sCurrentValueName.clear();
    vCurrentValue = QVariant();
    bLastActionStatus = true;
}

void CRegistry::SetRoot(std::uint32_t root, const QString& rootKey) {
    eRoot = root;
    sRootKey = rootKey.isEmpty() ? QStringLiteral("Software\\QUORVEL") : rootKey;
    sCurrentKey = sRootKey;
    NavigationReset();
}

void CRegistry::MoveToRoot() {
    sCurrentKey = sRootKey;
    NavigationReset();
}

void CRegistry::MoveUp() {
    // Going up is not stopped at sRootKey: "Software\QUORVEL" becomes "Software", then the empty
    // path.
    const qsizetype at = sCurrentKey.lastIndexOf(QLatin1Char('\\'));
    sCurrentKey = at < 0 ? QString() : sCurrentKey.left(at);
    NavigationReset();
}

void CRegistry::MoveTo(const QString& subKey) {
    sCurrentKey = sCurrentKey + QLatin1Char('\\') + subKey;
    NavigationReset();
}

reg::Key CRegistry::OpenRegKey(bool create) {
    reg::Root root;
    reg::Key key;
    const bool ok = RootOf(eRoot, root) && (create ? reg::Key::Create(root, Utf8(sCurrentKey), key)
                                                   : reg::Key::Open(root, Utf8(sCurrentKey), key)) == reg::Ok;
    if (ok) return key;
    // The status is set before the throw because Write swallows the exception and relies on
    // finding false here.
    bLastActionStatus = false;
    if (create) Raise(QStringLiteral("CRegistry::CreateRegKey"), "Can't create registry key: <" + sCurrentKey + ">");
    Raise(QStringLiteral("CRegistry::OpenRegKey"), "Can't open registry key: <" + sCurrentKey + ">");
}

QString CRegistry::GetValue(const QVariant& vDefault, const QString& valueName) {
    if (!valueName.isEmpty()) sCurrentValueName = valueName;
    bool opened = true;
    reg::Key key;
    try {
        key = OpenRegKey(false);
    } catch (const CartError&) {
        opened = false;
    }
    // A default counts as success when its text is not empty; otherwise the status is false and
    // vCurrentValue keeps what it held.
    const auto useDefault = [&] {
        bLastActionStatus = !vDefault.toString().isEmpty();
        if (bLastActionStatus) vCurrentValue = vDefault;
    };
    if (!opened) {
        useDefault();
    } else {
        reg::Value value;
        const reg::Status st = key.GetValue(Utf8(sCurrentValueName), value);
        if (st == reg::Ok) {
            bLastActionStatus = true;
            lGetValueType = static_cast<std::int32_t>(value.type);
            // A DWORD is read as signed: 0xFFFFFFFF becomes -1 and is returned as "-1", the form
            // in which CSettings recognises a set flag. Text ends at its first NUL.
            if (value.type == reg::ValueType::String)
                vCurrentValue = TrimAtNull(QString::fromStdString(value.text));
            else if (value.type == reg::ValueType::Dword)
                vCurrentValue = static_cast<std::int32_t>(value.dword);
        } else if (st == reg::FileNotFound) {
            useDefault();
        } else {
            bLastActionStatus = false;
        }
    }
    if (!bLastActionStatus && eErrorThrow == 2)
        Raise(QStringLiteral("CRegistry::GetValue"), "Can't get registry value for <" + sCurrentValueName + ">.");
    return vCurrentValue.toString();
}

bool CRegistry::SetValue(const QString& value, const QString& valueName) {
    return Write(value, valueName, 1, QStringLiteral("CRegistry::SetValue"));
}

bool CRegistry::SetValueEx(const QVariant& value, const QString& valueName, std::int32_t valueType) {
    return Write(value, valueName, valueType, QStringLiteral("CRegistry::SetValueEx"));
}

bool CRegistry::Write(const QVariant& value, const QString& valueName, std::int32_t valueType, const QString& source) {
    if (!valueName.isEmpty()) sCurrentValueName = valueName;
    try {
        reg::Key key = OpenRegKey(true);
        const std::string name = Utf8(sCurrentValueName);
        std::int32_t number = 0;
        // These case numbers are not the REG_ constants: 2 writes a REG_DWORD, whose constant is
        // 4. Type 0 ignores the value name and writes to the unnamed default value.
        switch (valueType) {
            case 0: bLastActionStatus = key.SetString("", Utf8(value.toString())) == reg::Ok; break;
            case 1: bLastActionStatus = key.SetString(name, Utf8(value.toString())) == reg::Ok; break;
            case 2:
                // When ToLong refuses the value, && skips SetDword, so what was stored stays.
                bLastActionStatus =
                    ToLong(value, number) && key.SetDword(name, static_cast<std::uint32_t>(number)) == reg::Ok;
                break;
            case 3: {
                const QByteArray bytes = value.toByteArray();
                bLastActionStatus =
                    key.SetBinary(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())) == reg::Ok;
                break;
            }
            default: break;   // nothing is written; the status stays as it was
        }
    } catch (const CartError&) {
        // the key could not be created: the status is false
    }
    // This stands after the catch, so a key that could not be created is reported too, under the
    // caller's source and with this message instead of OpenRegKey's.
    if (!bLastActionStatus && eErrorThrow == 1)
        Raise(source, "Can't set registry value for <" + sCurrentValueName + ">. Value: " + value.toString());
    return bLastActionStatus;
}

bool CRegistry::DeleteKey(const QString& keyPath) {
    const QString path = keyPath.isEmpty() ? sCurrentKey : keyPath;
    if (path.isEmpty()) return true;
    reg::Root root;
    reg::Key key;
    std::vector<std::string> subKeys;
    // The path counts from eRoot, not from the current key. DeleteTree is reached after the subkey
    // list was read and found empty, so a key with children stays and the status is false.
    bLastActionStatus = RootOf(eRoot, root) && reg::Key::Open(root, Utf8(path), key) == reg::Ok &&
                        key.SubKeyNames(subKeys) == reg::Ok && subKeys.empty() &&
                        reg::DeleteTree(root, Utf8(path)) == reg::Ok;
    if (bLastActionStatus && path == sCurrentKey) MoveUp();
    return bLastActionStatus;
}

bool CRegistry::DeleteValue(const QString& valueName) {
    const QString name = valueName.isEmpty() ? sCurrentValueName : valueName;
    if (name.isEmpty()) return true;
    reg::Root root;
    reg::Key key;
    if (!RootOf(eRoot, root) || reg::Key::Open(root, Utf8(sCurrentKey), key) != reg::Ok) return false;
    bLastActionStatus = key.DeleteValue(Utf8(name)) == reg::Ok;
    return bLastActionStatus;
}

bool CRegistry::CreateKey(const QString& newKey, bool bIsSubKey) {
    QString path = newKey;
    // Without bIsSubKey the path counts from eRoot and ignores sRootKey; with it, an empty newKey
    // creates the current key itself. The cursor does not move.
    if (bIsSubKey) path = newKey.isEmpty() ? sCurrentKey : sCurrentKey + QLatin1Char('\\') + newKey;
    reg::Root root;
    reg::Key key;
    bLastActionStatus = RootOf(eRoot, root) && reg::Key::Create(root, Utf8(path), key) == reg::Ok;
    return bLastActionStatus;
}
