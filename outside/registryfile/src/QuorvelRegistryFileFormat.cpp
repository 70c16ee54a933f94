#include "QuorvelRegistryFileFormat.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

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
    m_cachedKey = nullptr;
    m_cachedPath.clear();
}

Key* CQuorvelRegistryFileFormat::FindKey(std::u16string_view path) {
    if (m_cachedKey && path == m_cachedPath) return m_cachedKey;
    Key* key = m_tree.Find(path);
    if (key) {
        m_cachedPath.assign(path);
        m_cachedKey = key;
    }
    return key;
}

const Value* CQuorvelRegistryFileFormat::Lookup(BSTR path, BSTR tag, ValueType type) {
    const std::u16string_view t = View(tag);
    if (t.size() > kMaxTagLength) return nullptr;
    const Key* key = FindKey(View(path));
    if (!key) return nullptr;
    const Value* v = key->FindValue(FoldCase(t));
    // A tag holding another type reads as absent: the caller gets its default.
    return v && v->type == type ? v : nullptr;
}

HRESULT CQuorvelRegistryFileFormat::Store(BSTR path, BSTR tag, Value&& v) {
    const std::u16string_view t = View(tag);
    if (t.size() > kMaxTagLength) return E_INVALIDARG;
    const std::u16string_view p = View(path);
    Key* key = nullptr;
    if (m_cachedKey && p == m_cachedPath) {
        key = m_cachedKey;
    } else {
        key = m_tree.FindOrCreate(p);
        if (!key) return E_INVALIDARG;   // deeper than a file may hold, or a name too long
        m_cachedPath.assign(p);
        m_cachedKey = key;
    }
    v.name.assign(t);
    key->SetValue(std::move(v), FoldCase(t));
    return S_OK;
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
        const Value* v = Lookup(path, tag, ValueType::Long);
        *pVal = v ? static_cast<LONG>(static_cast<std::uint32_t>(v->scalar)) : defaultValue;
        return S_OK;
    });
}

HRESULT CQuorvelRegistryFileFormat::WriteLong(BSTR path, BSTR tag, LONG value) {
    return Guarded([&] {
        Value v;
        v.type = ValueType::Long;
        v.scalar = static_cast<std::uint32_t>(value);
        return Store(path, tag, std::move(v));
    });
}

HRESULT CQuorvelRegistryFileFormat::ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) {
    if (!pVal) return E_POINTER;
    return Guarded([&] {
        const Value* v = Lookup(path, tag, ValueType::Double);
        // Bit for bit: marker NaNs come back as they were written.
        *pVal = v ? std::bit_cast<DOUBLE>(v->scalar) : defaultValue;
        return S_OK;
    });
}

HRESULT CQuorvelRegistryFileFormat::WriteDouble(BSTR path, BSTR tag, DOUBLE value) {
    return Guarded([&] {
        Value v;
        v.type = ValueType::Double;
        v.scalar = std::bit_cast<std::uint64_t>(value);
        return Store(path, tag, std::move(v));
    });
}

HRESULT CQuorvelRegistryFileFormat::ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Guarded([&] {
        const Value* v = Lookup(path, tag, ValueType::Text);
        // A copy of the stored text (or of the default) with its exact byte length and its
        // null-ness: embedded zeros and an odd byte count survive.
        const char* bytes = nullptr;
        std::size_t length = 0;
        if (v) {
            if (v->nullText) return S_OK;
            bytes = v->data.data();
            length = v->data.size();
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
        Value v;
        v.type = ValueType::Text;
        v.nullText = value == nullptr;
        if (value) v.data.assign(reinterpret_cast<const char*>(value), SysStringByteLen(value));
        return Store(path, tag, std::move(v));
    });
}

HRESULT CQuorvelRegistryFileFormat::ReadBytes(BSTR path, BSTR tag, SAFEARRAY** ppData) {
    if (!ppData) return E_POINTER;
    *ppData = nullptr;
    return Guarded([&] {
        // An absent tag gives an empty array.
        const Value* v = Lookup(path, tag, ValueType::Bytes);
        const std::size_t n = v ? v->data.size() : 0;
        if (n > 0x7FFFFFFFu) return E_OUTOFMEMORY;
        com::SafeArray a = com::SafeArray::Vector(VT_UI1, static_cast<ULONG>(n), 0);
        if (n) {
            com::SafeArrayAccess access(a.Get());
            std::memcpy(access.Data<BYTE>(), v->data.data(), n);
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
        Value v;
        v.type = ValueType::Bytes;
        const std::size_t n = pData->rgsabound[0].cElements;
        if (n) {
            // The data from the first element, whatever the lower bound.
            com::SafeArrayAccess access(pData);
            v.data.assign(access.Data<const char>(), n);
        }
        return Store(path, tag, std::move(v));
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
        const Key* k = FindKey(View(key));
        if (!k) return S_OK;
        BSTR name = SysAllocStringLen(k->Name().data(), static_cast<UINT>(k->Name().size()));
        if (!name) return E_OUTOFMEMORY;
        *nodeName = name;
        *nodeType = kNodeTypeKey;
        *found = VARIANT_TRUE;
        return S_OK;
    });
}

}  // namespace registryfile
