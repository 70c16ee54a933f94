#include "QuorvelRegistryFileFormat.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "FileIO.h"
#include "com/bstr.h"
#include "com/safearray.h"
#include "system/filelock.h"
#include "system/files.h"

namespace registryfile {

namespace {

std::u16string_view View(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

// The file-system form of a file name: UTF-8 with "/" separators. False for a name that no
// file can have (empty, or holding a zero character).
bool FileSystemPath(BSTR name, std::string& out) {
    const std::u16string_view v = View(name);
    if (v.empty() || v.find(u'\0') != std::u16string_view::npos) return false;
    out = sys::NormalizePath(com::Utf16ToUtf8(v));
    return true;
}

// True when the file system refuses the path for its length (a name above the folder's limit,
// or the whole path above the system's): the save fails for that reason, which is said.
bool NameTooLong(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// A path's part before its last backslash, and its last key name (empty when the path ends
// with a backslash).
std::pair<std::u16string_view, std::u16string_view> SplitLast(std::u16string_view path) {
    const std::size_t at = path.rfind(u'\\');
    if (at == std::u16string_view::npos) return {std::u16string_view(), path};
    return {path.substr(0, at), path.substr(at + 1)};
}

}  // namespace

template <class F>
HRESULT CQuorvelRegistryFileFormat::Guarded(F&& body) {
    HRESULT hr;
    try {
        std::lock_guard<sys::CriticalSection> hold(ObjectLock());
        hr = body();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const com::ComError& e) {
        hr = e.Error();
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) SetErrorInfo(0, nullptr);
    return hr;
}

void CQuorvelRegistryFileFormat::ForgetCachedKey() {
    m_cachedKey = kNoKey;
    m_cachedPath.clear();
}

KeyId CQuorvelRegistryFileFormat::SiblingParent(std::u16string_view path, std::u16string_view& name) const {
    if (m_cachedKey == kNoKey || m_cachedKey == KeyTree::kRoot) return kNoKey;
    const auto [prefix, last] = SplitLast(path);
    const auto [cachedPrefix, cachedLast] = SplitLast(m_cachedPath);
    // The same text before the last name leads to the same key, the cached key's parent.
    if (last.empty() || cachedLast.empty() || !SameText(prefix, cachedPrefix)) return kNoKey;
    name = last;
    return m_tree.Parent(m_cachedKey);
}

KeyId CQuorvelRegistryFileFormat::FindKey(std::u16string_view path) {
    if (m_cachedKey != kNoKey && SameText(path, m_cachedPath)) return m_cachedKey;
    std::u16string_view name;
    const KeyId parent = SiblingParent(path, name);
    const KeyId key = parent != kNoKey ? m_tree.FindChild(parent, name) : m_tree.Find(path);
    if (key != kNoKey) {
        m_cachedPath.assign(path);
        m_cachedKey = key;
    }
    return key;
}

ValueId CQuorvelRegistryFileFormat::Lookup(BSTR path, BSTR tag, ValueType type) {
    const KeyId key = FindKey(View(path));
    if (key == kNoKey) return kNoValue;
    const ValueId v = m_tree.FindValue(key, View(tag));
    // A tag holding another type reads as absent: the caller gets its default.
    return v != kNoValue && m_tree.Type(v) == type ? v : kNoValue;
}

template <class Set>
HRESULT CQuorvelRegistryFileFormat::Store(BSTR path, BSTR tag, Set&& set) {
    if (View(tag).size() > kMaxTagLength) return E_INVALIDARG;
    const std::u16string_view p = View(path);
    KeyId key = FindKey(p);
    if (key == kNoKey) {
        // A new key holds no value yet: a tree that is full refuses before any key is made.
        if (m_tree.TotalValues() >= kMaxValues) return E_INVALIDARG;
        std::u16string_view name;
        const KeyId parent = SiblingParent(p, name);
        if (parent == kNoKey) {
            key = m_tree.FindOrCreate(p);
        } else if (name.size() <= kMaxKeyNameLength) {
            key = m_tree.AddChild(parent, name);   // FindKey found no such child
        }
        if (key == kNoKey) return E_INVALIDARG;   // too deep, a name too long, or too many keys
        m_cachedPath.assign(p);
        m_cachedKey = key;
    }
    return set(key, View(tag)) == StoreCheck::Ok ? S_OK : E_INVALIDARG;
}

// ---------------------------------------------------------------------------------------
// Files. The second argument hands over the caller's lock on the file: a positive value is the
// token under which the caller lent its lock (sys::LentFileLock), and the call works under
// that lock and gives it back, replaced by the lock on the new file after a save. 0 and -1
// (and any other value below 1) hand over nothing.

namespace {

// The lock handed over through `flags`, if any; false for a token that names no lock lent.
bool Borrow(LONG flags, std::optional<sys::BorrowedFileLock>& handed) {
    if (flags <= 0) return true;
    handed.emplace(static_cast<std::int32_t>(flags));
    return handed->Valid();
}

}  // namespace

HRESULT CQuorvelRegistryFileFormat::LoadFile(BSTR fileName, LONG flags) {
    return Guarded([&] {
        std::string path;
        if (!FileSystemPath(fileName, path)) return RF_E_OPEN;
        std::optional<sys::BorrowedFileLock> handed;
        if (!Borrow(flags, handed)) return E_INVALIDARG;
        // The file is read into a tree of its own; the object's tree is replaced only by a
        // file that was read, checked and parsed completely.
        KeyTree loaded;
        const HRESULT hr = LoadTreeFromFile(path, loaded, handed ? &handed->Lock() : nullptr);
        if (SUCCEEDED(hr)) {
            ForgetCachedKey();
            m_tree.Swap(loaded);
        }
        return hr;
    });
}

HRESULT CQuorvelRegistryFileFormat::SaveFile(BSTR fileName, LONG flags) {
    return Guarded([&] {
        std::string path;
        if (!FileSystemPath(fileName, path)) return RF_E_OPEN_WRITE;
        if (NameTooLong(path)) return RF_E_NAME_TOO_LONG;
        std::optional<sys::BorrowedFileLock> handed;
        if (!Borrow(flags, handed)) return E_INVALIDARG;
        return SaveTreeToFile(m_tree, path, handed ? &handed->Lock() : nullptr);
    });
}

// ---------------------------------------------------------------------------------------
// Typed values

HRESULT CQuorvelRegistryFileFormat::ReadLong(BSTR path, BSTR tag, LONG defaultValue, LONG* pVal) {
    if (!pVal) return E_POINTER;
    return Guarded([&] {
        const ValueId v = Lookup(path, tag, ValueType::Long);
        *pVal = v != kNoValue ? static_cast<LONG>(static_cast<std::uint32_t>(m_tree.Scalar(v))) : defaultValue;
        return S_OK;
    });
}

HRESULT CQuorvelRegistryFileFormat::WriteLong(BSTR path, BSTR tag, LONG value) {
    return Guarded([&] {
        return Store(path, tag, [&](KeyId key, std::u16string_view t) {
            return m_tree.SetScalar(key, t, ValueType::Long, static_cast<std::uint32_t>(value));
        });
    });
}

HRESULT CQuorvelRegistryFileFormat::ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) {
    if (!pVal) return E_POINTER;
    return Guarded([&] {
        const ValueId v = Lookup(path, tag, ValueType::Double);
        // Bit for bit: marker NaNs come back as they were written.
        *pVal = v != kNoValue ? std::bit_cast<DOUBLE>(m_tree.Scalar(v)) : defaultValue;
        return S_OK;
    });
}

HRESULT CQuorvelRegistryFileFormat::WriteDouble(BSTR path, BSTR tag, DOUBLE value) {
    return Guarded([&] {
        return Store(path, tag, [&](KeyId key, std::u16string_view t) {
            return m_tree.SetScalar(key, t, ValueType::Double, std::bit_cast<std::uint64_t>(value));
        });
    });
}

HRESULT CQuorvelRegistryFileFormat::ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Guarded([&] {
        const ValueId v = Lookup(path, tag, ValueType::Text);
        // A copy of the stored text (or of the default) with its exact byte length and its
        // null-ness: embedded zeros and an odd byte count survive.
        const char* bytes = nullptr;
        std::size_t length = 0;
        if (v != kNoValue) {
            if (m_tree.IsNullText(v)) return S_OK;
            const std::string_view data = m_tree.Data(v);
            bytes = data.data();
            length = data.size();
        } else {
            if (!defaultValue) return S_OK;
            bytes = reinterpret_cast<const char*>(defaultValue);
            length = SysStringByteLen(defaultValue);
        }
        if (length > 0x7FFFFFF0u) return E_OUTOFMEMORY;
        BSTR out = SysAllocStringByteLen(bytes, static_cast<UINT>(length));
        if (!out) return E_OUTOFMEMORY;
        *pVal = out;
        return S_OK;
    });
}

HRESULT CQuorvelRegistryFileFormat::WriteBSTR(BSTR path, BSTR tag, BSTR value) {
    return Guarded([&] {
        const std::string_view bytes =
            value ? std::string_view(reinterpret_cast<const char*>(value), SysStringByteLen(value)) : std::string_view();
        return Store(path, tag, [&](KeyId key, std::u16string_view t) {
            return m_tree.SetData(key, t, ValueType::Text, bytes, value == nullptr);
        });
    });
}

HRESULT CQuorvelRegistryFileFormat::ReadBytes(BSTR path, BSTR tag, SAFEARRAY** ppData) {
    if (!ppData) return E_POINTER;
    *ppData = nullptr;
    return Guarded([&] {
        // An absent tag gives an empty array.
        const ValueId v = Lookup(path, tag, ValueType::Bytes);
        const std::size_t n = v != kNoValue ? m_tree.DataLength(v) : 0;
        com::SafeArray a = com::SafeArray::Vector(VT_UI1, static_cast<ULONG>(n), 0);
        if (n) {
            com::SafeArrayAccess access(a.Get());
            std::memcpy(access.Data<BYTE>(), m_tree.Data(v).data(), n);
        }
        *ppData = a.Detach();
        return S_OK;
    });
}

HRESULT CQuorvelRegistryFileFormat::WriteBytes(BSTR path, BSTR tag, SAFEARRAY* pData) {
    if (!pData) return E_POINTER;
    return Guarded([&] {
        VARTYPE vt = VT_EMPTY;
        if (SafeArrayGetDim(pData) != 1 || FAILED(SafeArrayGetVartype(pData, &vt)) || vt != VT_UI1 ||
            SafeArrayGetElemsize(pData) != 1)
            return E_INVALIDARG;
        const std::size_t n = pData->rgsabound[0].cElements;
        if (n > kMaxValueBytes) return E_INVALIDARG;
        // The data from the first element, whatever the lower bound.
        std::optional<com::SafeArrayAccess> access;
        if (n) access.emplace(pData);
        const std::string_view bytes = n ? std::string_view(access->Data<const char>(), n) : std::string_view();
        return Store(path, tag, [&](KeyId key, std::u16string_view t) {
            return m_tree.SetData(key, t, ValueType::Bytes, bytes, false);
        });
    });
}

// ---------------------------------------------------------------------------------------

HRESULT CQuorvelRegistryFileFormat::Clear() {
    return Guarded([&] {
        ForgetCachedKey();
        m_tree.Clear();
        return S_OK;
    });
}

// The index is accepted and not used (callers pass 0). The node name is the key's own name
// as first written (empty for the root); the node type is kNodeTypeKey for a key.
HRESULT CQuorvelRegistryFileFormat::InfoComponentGet(BSTR key, LONG, BSTR* nodeName, LONG* nodeType,
                                                     VARIANT_BOOL* found) {
    if (!nodeName || !nodeType || !found) return E_POINTER;
    *nodeName = nullptr;
    *nodeType = 0;
    *found = VARIANT_FALSE;
    return Guarded([&] {
        const KeyId k = FindKey(View(key));
        if (k == kNoKey) return S_OK;
        const std::u16string_view keyName = m_tree.Name(k);
        BSTR name = SysAllocStringLen(keyName.data(), static_cast<UINT>(keyName.size()));
        if (!name) return E_OUTOFMEMORY;
        *nodeName = name;
        *nodeType = kNodeTypeKey;
        *found = VARIANT_TRUE;
        return S_OK;
    });
}

}  // namespace registryfile
