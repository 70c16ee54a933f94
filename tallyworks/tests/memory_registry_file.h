// A registry-file component held in memory, for the tests of the results objects: typed values
// under (path, tag), compared exactly; every read and write recorded in order, with the value
// written; a hook that makes chosen calls fail. Otherwise it answers as the component does: an
// absent tag, or one that holds another type, reads as the default; an absent byte array reads
// as an empty array with lower bound 0; a null text stays apart from an empty one; a double
// keeps its 64 bits. Files are not offered.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/bstr.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "registryfile/registryfile.h"
#include "test_support.h"

namespace tallytest {

class MemoryRegistryFile final : public TestObject<IRegistryFile> {
public:
    enum class Kind { Long, Double, Text, Bytes };
    struct Value {
        Kind kind = Kind::Long;
        LONG number = 0;                      // Long
        std::uint64_t bits = 0;               // Double, bit for bit
        std::optional<std::u16string> text;   // Text; nullopt: a null BSTR
        std::vector<BYTE> bytes;              // Bytes

        static Value OfLong(LONG v) { return {Kind::Long, v, 0, std::nullopt, {}}; }
        static Value OfDouble(double v) { return {Kind::Double, 0, std::bit_cast<std::uint64_t>(v), std::nullopt, {}}; }
        static Value OfText(std::optional<std::u16string> v) { return {Kind::Text, 0, 0, std::move(v), {}}; }
        static Value OfBytes(std::vector<BYTE> v) { return {Kind::Bytes, 0, 0, std::nullopt, std::move(v)}; }
        double AsDouble() const { return std::bit_cast<double>(bits); }
        bool operator==(const Value&) const = default;
    };
    // One read or write as the tree saw it.
    struct Call {
        std::string op;                  // "ReadLong", "WriteBSTR", ...
        std::u16string path;
        std::u16string tag;
        std::optional<Value> written;    // the value a write was given
        HRESULT result = S_OK;           // what the call answered
    };
    // Asked before every read and write; a failure code is the call's answer, and nothing changes.
    using FailHook = std::function<HRESULT(std::string_view op, std::u16string_view path, std::u16string_view tag)>;

    static com::ComPtr<MemoryRegistryFile> Create() {
        return com::ComPtr<MemoryRegistryFile>::Attach(new MemoryRegistryFile);
    }

    // ---- for the tests
    std::map<std::pair<std::u16string, std::u16string>, Value> values;   // (path, tag)
    FailHook failHook;

    // Every read and write of `tag` fails with `code`.
    void FailTag(std::u16string tag, HRESULT code) {
        failHook = [tag = std::move(tag), code](std::string_view, std::u16string_view, std::u16string_view t) {
            return t == tag ? code : S_OK;
        };
    }

    void SetLong(std::u16string_view path, std::u16string_view tag, LONG v) { Store(path, tag, Value::OfLong(v)); }
    void SetDouble(std::u16string_view path, std::u16string_view tag, double v) { Store(path, tag, Value::OfDouble(v)); }
    void SetText(std::u16string_view path, std::u16string_view tag, std::u16string_view v) {
        Store(path, tag, Value::OfText(std::u16string(v)));
    }
    void SetBytes(std::u16string_view path, std::u16string_view tag, std::vector<BYTE> v) {
        Store(path, tag, Value::OfBytes(std::move(v)));
    }
    const Value* Find(std::u16string_view path, std::u16string_view tag) const {
        auto it = values.find({std::u16string(path), std::u16string(tag)});
        return it == values.end() ? nullptr : &it->second;
    }
    bool Has(std::u16string_view path, std::u16string_view tag) const { return Find(path, tag) != nullptr; }
    void Remove(std::u16string_view path, std::u16string_view tag) {
        values.erase({std::u16string(path), std::u16string(tag)});
    }
    // Every (path, tag) stored, in path then tag order.
    std::vector<std::pair<std::u16string, std::u16string>> AllTags() const {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (const auto& [key, value] : values) out.push_back(key);
        return out;
    }

    // Every call, failed ones included, in order (but those refused for a null pointer or a
    // malformed array, as the component refuses them before it looks at the tree).
    const std::vector<Call>& Calls() const { return m_calls; }
    // The writes that stored their value, in order; under one path.
    std::vector<Call> Writes() const { return Select("Write", std::nullopt); }
    std::vector<Call> WritesUnder(std::u16string_view path) const { return Select("Write", path); }
    // The tags of the writes that stored their value, and of the reads that were answered.
    std::vector<std::u16string> TagsWritten() const { return TagsOf(Writes()); }
    std::vector<std::u16string> TagsRead() const { return TagsOf(Select("Read", std::nullopt)); }

    // ---- IRegistryFile
    HRESULT LoadFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT SaveFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT ReservedSlot9() override { return E_NOTIMPL; }
    HRESULT ReservedSlot10() override { return E_NOTIMPL; }
    HRESULT ReservedSlot11() override { return E_NOTIMPL; }
    HRESULT ReservedSlot12() override { return E_NOTIMPL; }

    HRESULT ReadLong(BSTR path, BSTR tag, LONG defaultValue, LONG* pVal) override {
        return ReadScalar("ReadLong", path, tag, Kind::Long, defaultValue, pVal, [](const Value& v) { return v.number; });
    }
    HRESULT WriteLong(BSTR path, BSTR tag, LONG value) override {
        return Write("WriteLong", path, tag, Value::OfLong(value));
    }
    HRESULT ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) override {
        return ReadScalar("ReadDouble", path, tag, Kind::Double, defaultValue, pVal,
                          [](const Value& v) { return v.AsDouble(); });
    }
    HRESULT WriteDouble(BSTR path, BSTR tag, DOUBLE value) override {
        return Write("WriteDouble", path, tag, Value::OfDouble(value));
    }
    HRESULT ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) override {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        return Record("ReadBSTR", path, tag, std::nullopt, [&] {
            const Value* v = Stored(path, tag, Kind::Text);
            if (!v) return com::Bstr::Copy(defaultValue).CopyTo(pVal);
            if (v->text) *pVal = com::Bstr(std::u16string_view(*v->text)).Detach();
            return S_OK;
        });
    }
    HRESULT WriteBSTR(BSTR path, BSTR tag, BSTR value) override {
        std::optional<std::u16string> text;   // nullopt for a null BSTR
        if (value) text = std::u16string(View(value));
        return Write("WriteBSTR", path, tag, Value::OfText(std::move(text)));
    }
    HRESULT ReadBytes(BSTR path, BSTR tag, SAFEARRAY** ppData) override {
        if (!ppData) return E_POINTER;
        *ppData = nullptr;
        return Record("ReadBytes", path, tag, std::nullopt, [&] {
            const Value* v = Stored(path, tag, Kind::Bytes);
            const std::size_t n = v ? v->bytes.size() : 0;
            SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
            if (!a) return E_OUTOFMEMORY;
            if (n) std::memcpy(a->pvData, v->bytes.data(), n);
            *ppData = a;
            return S_OK;
        });
    }
    HRESULT WriteBytes(BSTR path, BSTR tag, SAFEARRAY* pData) override {
        if (!pData) return E_POINTER;
        VARTYPE vt = VT_EMPTY;
        if (SafeArrayGetDim(pData) != 1 || FAILED(SafeArrayGetVartype(pData, &vt)) || vt != VT_UI1 ||
            SafeArrayGetElemsize(pData) != 1)
            return E_INVALIDARG;
        // The data from the first element, whatever the lower bound.
        const BYTE* first = static_cast<const BYTE*>(pData->pvData);
        std::vector<BYTE> bytes(first, first + pData->rgsabound[0].cElements);
        return Write("WriteBytes", path, tag, Value::OfBytes(std::move(bytes)));
    }
    HRESULT ReservedSlot21() override { return E_NOTIMPL; }
    HRESULT ReservedSlot22() override { return E_NOTIMPL; }
    HRESULT Clear() override {
        values.clear();
        return S_OK;
    }
    HRESULT ReservedSlot24() override { return E_NOTIMPL; }
    HRESULT ReservedSlot25() override { return E_NOTIMPL; }
    // A key exists when it is the root ("") or a value is stored at it or below it; its node name
    // is its last key name.
    HRESULT InfoComponentGet(BSTR key, LONG, BSTR* nodeName, LONG* nodeType, VARIANT_BOOL* found) override {
        if (!nodeName || !nodeType || !found) return E_POINTER;
        const std::u16string k(View(key));
        bool exists = k.empty();
        for (const auto& [where, value] : values)
            if (where.first == k || where.first.starts_with(k + u"\\")) exists = true;
        *nodeName = exists ? com::Bstr(std::u16string_view(k).substr(k.rfind(u'\\') + 1)).Detach() : nullptr;
        *nodeType = exists ? kNodeTypeKey : 0;
        *found = exists ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    static constexpr LONG kNodeTypeKey = 1;

    MemoryRegistryFile() = default;

    static std::u16string_view View(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }
    static std::vector<std::u16string> TagsOf(const std::vector<Call>& calls) {
        std::vector<std::u16string> tags;
        for (const Call& c : calls) tags.push_back(c.tag);
        return tags;
    }

    void Store(std::u16string_view path, std::u16string_view tag, Value v) {
        values[{std::u16string(path), std::u16string(tag)}] = std::move(v);
    }
    // The value under the tag when it has the type asked for.
    const Value* Stored(BSTR path, BSTR tag, Kind kind) const {
        const Value* v = Find(View(path), View(tag));
        return v && v->kind == kind ? v : nullptr;
    }
    // Records the call, asks the hook, then runs `body` unless the hook made the call fail.
    template <class Body>
    HRESULT Record(const char* op, BSTR path, BSTR tag, std::optional<Value> written, Body body) {
        m_calls.push_back({op, std::u16string(View(path)), std::u16string(View(tag)), std::move(written)});
        HRESULT hr = failHook ? failHook(op, View(path), View(tag)) : S_OK;
        if (SUCCEEDED(hr)) hr = body();
        m_calls.back().result = hr;
        return hr;
    }
    template <class T, class Get>
    HRESULT ReadScalar(const char* op, BSTR path, BSTR tag, Kind kind, T defaultValue, T* out, Get get) {
        if (!out) return E_POINTER;
        return Record(op, path, tag, std::nullopt, [&] {
            const Value* v = Stored(path, tag, kind);
            *out = v ? get(*v) : defaultValue;
            return S_OK;
        });
    }
    HRESULT Write(const char* op, BSTR path, BSTR tag, Value v) {
        return Record(op, path, tag, v, [&] {
            Store(View(path), View(tag), std::move(v));
            return S_OK;
        });
    }
    std::vector<Call> Select(std::string_view opPrefix, std::optional<std::u16string_view> path) const {
        std::vector<Call> out;
        for (const Call& c : m_calls)
            if (c.op.starts_with(opPrefix) && SUCCEEDED(c.result) && (!path || c.path == *path)) out.push_back(c);
        return out;
    }

    std::vector<Call> m_calls;
};

// One call as a line, for comparing lists of calls: "WriteLong OLTS7740\Threshold ObjVersion",
// followed by " = " and the value written when `withValue` (a double as its 64 bits in decimal,
// a text in quotes or <null>, bytes as their count).
inline std::string Describe(const MemoryRegistryFile::Call& c, bool withValue = true) {
    std::string s = c.op + " " + com::Utf16ToUtf8(c.path) + " " + com::Utf16ToUtf8(c.tag);
    if (!withValue || !c.written) return s;
    const MemoryRegistryFile::Value& v = *c.written;
    switch (v.kind) {
    case MemoryRegistryFile::Kind::Long: return s + " = " + std::to_string(v.number);
    case MemoryRegistryFile::Kind::Double: return s + " = " + std::to_string(v.bits);
    case MemoryRegistryFile::Kind::Text: return s + " = " + (v.text ? "\"" + com::Utf16ToUtf8(*v.text) + "\"" : "<null>");
    case MemoryRegistryFile::Kind::Bytes: return s + " = " + std::to_string(v.bytes.size()) + " bytes";
    }
    return s;
}

inline std::vector<std::string> Describe(const std::vector<MemoryRegistryFile::Call>& calls, bool withValue = true) {
    std::vector<std::string> out;
    for (const MemoryRegistryFile::Call& c : calls) out.push_back(Describe(c, withValue));
    return out;
}

}  // namespace tallytest
