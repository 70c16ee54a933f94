// A registry-file component held in memory, for tests: typed values under (path, tag), read back
// with their defaults when absent, with the order of reads and writes recorded and a way to make
// one tag fail. Doubles keep their 64 bits.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "registryfile/registryfile.h"

namespace fibertest {

class MemoryRegistryFile final : public IRegistryFile {
public:
    enum class Kind { Long, Double, Text, Bytes };
    struct Value {
        Kind kind = Kind::Long;
        LONG number = 0;
        std::uint64_t bits = 0;
        std::u16string text;
        bool nullText = false;
        std::vector<BYTE> bytes;
        bool operator==(const Value&) const = default;
    };
    using Key = std::pair<std::u16string, std::u16string>;   // path, tag

    static com::ComPtr<MemoryRegistryFile> Create() { return com::ComPtr<MemoryRegistryFile>(new MemoryRegistryFile()); }

    // The tag whose read or write fails with `code` (empty: none).
    std::u16string failTag;
    HRESULT failCode = E_FAIL;

    std::map<Key, Value> values;
    std::vector<std::u16string> writes;   // tags, in order
    std::vector<std::u16string> reads;

    // Direct access for tests.
    void SetLong(const std::u16string& path, const std::u16string& tag, LONG v) {
        Value x;
        x.kind = Kind::Long;
        x.number = v;
        values[{path, tag}] = x;
    }
    void SetDouble(const std::u16string& path, const std::u16string& tag, double v) {
        Value x;
        x.kind = Kind::Double;
        x.bits = std::bit_cast<std::uint64_t>(v);
        values[{path, tag}] = x;
    }
    void SetBytes(const std::u16string& path, const std::u16string& tag, std::vector<BYTE> bytes) {
        Value x;
        x.kind = Kind::Bytes;
        x.bytes = std::move(bytes);
        values[{path, tag}] = x;
    }
    const Value* Find(const std::u16string& path, const std::u16string& tag) const {
        auto it = values.find({path, tag});
        return it == values.end() ? nullptr : &it->second;
    }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IRegistryFile) {
            *ppv = static_cast<IRegistryFile*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        const LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    using IUnknown::QueryInterface;

    // IDispatch: not served.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // IRegistryFile
    HRESULT LoadFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT SaveFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT ReservedSlot9() override { return E_NOTIMPL; }
    HRESULT ReservedSlot10() override { return E_NOTIMPL; }
    HRESULT ReservedSlot11() override { return E_NOTIMPL; }
    HRESULT ReservedSlot12() override { return E_NOTIMPL; }

    HRESULT ReadLong(BSTR path, BSTR tag, LONG defaultValue, LONG* pVal) override {
        const Value* v = nullptr;
        if (HRESULT hr = BeginRead(path, tag, Kind::Long, v); FAILED(hr)) return hr;
        *pVal = v ? v->number : defaultValue;
        return S_OK;
    }
    HRESULT WriteLong(BSTR path, BSTR tag, LONG value) override {
        if (HRESULT hr = BeginWrite(tag); FAILED(hr)) return hr;
        SetLong(Text(path), Text(tag), value);
        return S_OK;
    }
    HRESULT ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) override {
        const Value* v = nullptr;
        if (HRESULT hr = BeginRead(path, tag, Kind::Double, v); FAILED(hr)) return hr;
        *pVal = v ? std::bit_cast<double>(v->bits) : defaultValue;
        return S_OK;
    }
    HRESULT WriteDouble(BSTR path, BSTR tag, DOUBLE value) override {
        if (HRESULT hr = BeginWrite(tag); FAILED(hr)) return hr;
        SetDouble(Text(path), Text(tag), value);
        return S_OK;
    }
    HRESULT ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) override {
        const Value* v = nullptr;
        if (HRESULT hr = BeginRead(path, tag, Kind::Text, v); FAILED(hr)) return hr;
        if (!v) return com::Bstr::Copy(defaultValue).CopyTo(pVal);
        *pVal = v->nullText ? nullptr : SysAllocStringLen(v->text.data(), static_cast<UINT>(v->text.size()));
        return S_OK;
    }
    HRESULT WriteBSTR(BSTR path, BSTR tag, BSTR value) override {
        if (HRESULT hr = BeginWrite(tag); FAILED(hr)) return hr;
        Value x;
        x.kind = Kind::Text;
        x.nullText = value == nullptr;
        if (value) x.text.assign(value, SysStringLen(value));
        values[{Text(path), Text(tag)}] = x;
        return S_OK;
    }
    // An absent tag gives a null array.
    HRESULT ReadBytes(BSTR path, BSTR tag, SAFEARRAY** ppData) override {
        const Value* v = nullptr;
        *ppData = nullptr;
        if (HRESULT hr = BeginRead(path, tag, Kind::Bytes, v); FAILED(hr)) return hr;
        if (!v) return S_OK;
        SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(v->bytes.size()));
        if (!a) return E_OUTOFMEMORY;
        void* data = nullptr;
        SafeArrayAccessData(a, &data);
        if (!v->bytes.empty()) std::copy(v->bytes.begin(), v->bytes.end(), static_cast<BYTE*>(data));
        SafeArrayUnaccessData(a);
        *ppData = a;
        return S_OK;
    }
    HRESULT WriteBytes(BSTR path, BSTR tag, SAFEARRAY* pData) override {
        if (HRESULT hr = BeginWrite(tag); FAILED(hr)) return hr;
        if (!pData || SafeArrayGetDim(pData) != 1 || SafeArrayGetElemsize(pData) != 1) return E_INVALIDARG;
        LONG lb = 0, ub = -1;
        SafeArrayGetLBound(pData, 1, &lb);
        SafeArrayGetUBound(pData, 1, &ub);
        void* data = nullptr;
        SafeArrayAccessData(pData, &data);
        const BYTE* first = static_cast<const BYTE*>(data);
        SetBytes(Text(path), Text(tag), std::vector<BYTE>(first, first + (ub - lb + 1)));
        SafeArrayUnaccessData(pData);
        return S_OK;
    }
    HRESULT ReservedSlot21() override { return E_NOTIMPL; }
    HRESULT ReservedSlot22() override { return E_NOTIMPL; }
    HRESULT Clear() override {
        values.clear();
        return S_OK;
    }
    HRESULT ReservedSlot24() override { return E_NOTIMPL; }
    HRESULT ReservedSlot25() override { return E_NOTIMPL; }
    HRESULT InfoComponentGet(BSTR, LONG, BSTR*, LONG*, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    MemoryRegistryFile() = default;
    ~MemoryRegistryFile() = default;

    static std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

    HRESULT BeginRead(BSTR path, BSTR tag, Kind kind, const Value*& found) {
        const std::u16string t = Text(tag);
        reads.push_back(t);
        if (!failTag.empty() && t == failTag) return failCode;
        found = Find(Text(path), t);
        if (found && found->kind != kind) return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    HRESULT BeginWrite(BSTR tag) {
        const std::u16string t = Text(tag);
        if (!failTag.empty() && t == failTag) return failCode;
        writes.push_back(t);
        return S_OK;
    }

    std::atomic<LONG> m_refs{0};
};

}  // namespace fibertest
