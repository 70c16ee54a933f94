// An in-memory IRegistryFile for the tests of the cable document: a map of (path, tag) to typed
// values, the list of writes in the order they were made, and a hook that makes chosen calls
// fail. Paths and tags are compared exactly.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "com/bstr.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/safearray.h"
#include "registryfile/registryfile.h"

namespace cabletest {

// Answers registry-file reads and writes from a map, so a test can prepare values, run code
// against the interface and inspect what was stored. A read asks the fail hook first and then
// looks up the (path, tag) pair: an absent pair gives the caller's default, or an empty array for
// bytes, and a value of another type gives DISP_E_TYPEMISMATCH. A write asks the hook, appends to
// the write log and then stores the value. Direct access by the test passes neither hook nor log.
enum class ValueKind { Long, Double, Text, Bytes };

class MemoryRegistryFile final : public IRegistryFile {
public:
    using Key = std::pair<std::u16string, std::u16string>;   // path, tag
    using Value = std::variant<LONG, double, std::u16string, std::vector<BYTE>>;
    // Holds the type of the value but not the value itself, so comparing two logs checks order,
    // place and type; the content has to be looked up with Find.
    struct Write {
        std::u16string path;
        std::u16string tag;
        ValueKind kind;
        friend bool operator==(const Write&, const Write&) = default;
    };
    // Called before every read and write ("ReadLong", "WriteBSTR"...); a failure code makes the
    // call fail with it, changing nothing.
    using FailHook = std::function<HRESULT(std::string_view op, std::u16string_view path, std::u16string_view tag)>;

    // The count starts at 0, so the smart pointer must take the first reference itself. Adopting
    // the raw pointer without an AddRef would make the first Release go to -1, and the delete at 0
    // would not happen.
    static com::ComPtr<MemoryRegistryFile> Create() {
        auto* p = new MemoryRegistryFile();
        return com::ComPtr<MemoryRegistryFile>(p);
    }

    // ---- for the tests
    std::map<Key, Value> values;
    // Holds only writes that came through the interface and were let through by the hook. Set,
    // Remove and Clear leave it as it is, so a test that wants a fresh log must empty it itself.
    std::vector<Write> writes;
    FailHook failHook;

    void Set(std::u16string_view path, std::u16string_view tag, Value v) {
        values[{std::u16string(path), std::u16string(tag)}] = std::move(v);
    }
    bool Has(std::u16string_view path, std::u16string_view tag) const {
        return values.count({std::u16string(path), std::u16string(tag)}) != 0;
    }
    // The pointer refers into the map: it stays valid while other pairs are added, shows the new
    // value if the same pair is overwritten, and dangles once the pair is removed or the map is
    // cleared.
    const Value* Find(std::u16string_view path, std::u16string_view tag) const {
        auto it = values.find({std::u16string(path), std::u16string(tag)});
        return it == values.end() ? nullptr : &it->second;
    }
    void Remove(std::u16string_view path, std::u16string_view tag) {
        values.erase({std::u16string(path), std::u16string(tag)});
    }
    // The writes made under one path, in order.
    std::vector<Write> WritesUnder(std::u16string_view path) const {
        std::vector<Write> out;
        // The path must match in full, so writes to keys below it are left out.
        for (const Write& w : writes)
            if (w.path == path) out.push_back(w);
        return out;
    }

    // ---- IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // One pointer serves all four interfaces: IUnknown and IDispatch are bases of
        // IRegistryFile, and IAgileObject is a marker that adds no methods of its own.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IRegistryFile || riid == IID_IAgileObject) {
            *ppv = static_cast<IRegistryFile*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        // The result of the atomic decrement is kept in a local, so exactly one caller sees 0, and
        // the return value does not touch the member after the object is deleted.
        const LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    using IUnknown::QueryInterface;

    // ---- IDispatch (not used by the results objects)
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // ---- IRegistryFile
    HRESULT LoadFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT SaveFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT ReservedSlot9() override { return E_NOTIMPL; }
    HRESULT ReservedSlot10() override { return E_NOTIMPL; }
    HRESULT ReservedSlot11() override { return E_NOTIMPL; }
    HRESULT ReservedSlot12() override { return E_NOTIMPL; }

    HRESULT ReadLong(BSTR path, BSTR tag, LONG defaultValue, LONG* pVal) override {
        return Read<LONG>("ReadLong", path, tag, pVal, [&] { return defaultValue; });
    }
    HRESULT WriteLong(BSTR path, BSTR tag, LONG value) override {
        return Store("WriteLong", path, tag, ValueKind::Long, value);
    }
    HRESULT ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) override {
        return Read<double>("ReadDouble", path, tag, pVal, [&] { return defaultValue; });
    }
    HRESULT WriteDouble(BSTR path, BSTR tag, DOUBLE value) override {
        return Store("WriteDouble", path, tag, ValueKind::Double, value);
    }
    HRESULT ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) override {
        if (!pVal) return E_POINTER;
        if (HRESULT hr = Fail("ReadBSTR", path, tag); FAILED(hr)) return hr;
        const Value* v = Find(View(path), View(tag));
        if (!v) {
            *pVal = com::Bstr::Copy(defaultValue).Detach();
            return S_OK;
        }
        // A value of another type is an error here, not a reason to fall back to the default, and
        // the caller's output is left untouched.
        if (!std::holds_alternative<std::u16string>(*v)) return DISP_E_TYPEMISMATCH;
        *pVal = com::Bstr(std::u16string_view(std::get<std::u16string>(*v))).Detach();
        return S_OK;
    }
    HRESULT WriteBSTR(BSTR path, BSTR tag, BSTR value) override {
        // A null BSTR is viewed as empty text, so after this write null and empty can no longer be
        // told apart.
        return Store("WriteBSTR", path, tag, ValueKind::Text, std::u16string(View(value)));
    }
    HRESULT ReadBytes(BSTR path, BSTR tag, SAFEARRAY** ppData) override {
        if (!ppData) return E_POINTER;
        if (HRESULT hr = Fail("ReadBytes", path, tag); FAILED(hr)) return hr;
        const Value* v = Find(View(path), View(tag));
        std::vector<BYTE> bytes;
        if (v) {
            if (!std::holds_alternative<std::vector<BYTE>>(*v)) return DISP_E_TYPEMISMATCH;
            bytes = std::get<std::vector<BYTE>>(*v);
        }
        // An absent tag reaches this point with no bytes and still gives a real array of length 0.
        // The caller owns the array and has to destroy it.
        SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
        if (!a) return E_OUTOFMEMORY;
        if (!bytes.empty()) std::memcpy(a->pvData, bytes.data(), bytes.size());
        *ppData = a;
        return S_OK;
    }
    HRESULT WriteBytes(BSTR path, BSTR tag, SAFEARRAY* pData) override {
        if (!pData) return E_POINTER;
        // These starting bounds describe an empty array, since -1 - 0 + 1 is 0. With bounds 1 to 4
        // the size is 4 - 1 + 1 = 4, and pvData points at the first element whatever the lower
        // bound is.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(pData, 1, &lo);
        SafeArrayGetUBound(pData, 1, &hi);
        std::vector<BYTE> bytes(static_cast<std::size_t>(hi - lo + 1));
        if (!bytes.empty()) std::memcpy(bytes.data(), pData->pvData, bytes.size());
        return Store("WriteBytes", path, tag, ValueKind::Bytes, std::move(bytes));
    }
    HRESULT ReservedSlot21() override { return E_NOTIMPL; }
    HRESULT ReservedSlot22() override { return E_NOTIMPL; }
    HRESULT Clear() override {
        // The hook is not asked, and the write log and the hook itself survive.
        values.clear();
        return S_OK;
    }
    HRESULT ReservedSlot24() override { return E_NOTIMPL; }
    HRESULT ReservedSlot25() override { return E_NOTIMPL; }
    HRESULT InfoComponentGet(BSTR key, LONG, BSTR* nodeName, LONG* nodeType, VARIANT_BOOL* found) override {
        if (!nodeName || !nodeType || !found) return E_POINTER;
        const std::u16string k(View(key));
        bool any = false;
        // The backslash is added before the prefix test so that only real descendants count: a
        // value at "Job\Part" makes "Job" found, while one at "Jobs" does not. The name handed
        // back is the whole key as passed in, found or not.
        for (const auto& [where, value] : values)
            if (where.first == k || where.first.starts_with(k + u"\\")) any = true;
        *found = any ? VARIANT_TRUE : VARIANT_FALSE;
        *nodeName = com::Bstr(std::u16string_view(k)).Detach();
        *nodeType = 0;
        return S_OK;
    }

private:
    MemoryRegistryFile() = default;

    // The length comes from the BSTR, not from a terminator, so embedded nulls are kept. The view
    // borrows the caller's memory and must be copied to outlive the call.
    static std::u16string_view View(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

    HRESULT Fail(std::string_view op, BSTR path, BSTR tag) const {
        // The test for an empty hook is needed because calling an empty std::function throws.
        return failHook ? failHook(op, View(path), View(tag)) : S_OK;
    }
    // T has to be one of the variant's alternatives. The null check comes before the hook, so a
    // call without an output pointer is refused without the hook seeing it.
    template <class T, class Default>
    HRESULT Read(std::string_view op, BSTR path, BSTR tag, T* out, Default def) {
        if (!out) return E_POINTER;
        if (HRESULT hr = Fail(op, path, tag); FAILED(hr)) return hr;
        const Value* v = Find(View(path), View(tag));
        if (!v) {
            *out = def();
            return S_OK;
        }
        if (!std::holds_alternative<T>(*v)) return DISP_E_TYPEMISMATCH;
        *out = std::get<T>(*v);
        return S_OK;
    }
    // The kind is passed beside the value and must name the alternative that the value holds, as
    // nothing here compares the two. A write refused by the hook returns before the log and the
    // map are touched.
    HRESULT Store(std::string_view op, BSTR path, BSTR tag, ValueKind kind, Value v) {
        if (HRESULT hr = Fail(op, path, tag); FAILED(hr)) return hr;
        writes.push_back({std::u16string(View(path)), std::u16string(View(tag)), kind});
        Set(View(path), View(tag), std::move(v));
        return S_OK;
    }

    std::atomic<LONG> m_refs{0};
};

}  // namespace cabletest
