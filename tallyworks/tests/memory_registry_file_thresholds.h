// A registry-file tree in memory for the tests of the threshold and job-information classes:
// it keeps typed values per path and tag, records every call in order, and can be told to
// fail chosen calls. File operations are not offered.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "registryfile/registryfile.h"

namespace thresholdtest {

// Keeps long, double and text values in a map of paths to tags, next to a set of the keys that
// exist and a log of calls. Each interface read or write first goes through Enter, which logs it
// and asks the failer for a verdict; only then does it touch the values. Reads give the default
// for an absent tag and DISP_E_TYPEMISMATCH for one of another type. Direct setters share Store
// with the interface writes, so they create keys too, but they are neither logged nor subject to
// the failer.
class MemoryRegistryFile final : public IRegistryFile {
public:
    enum class Kind { Long, Double, Text };
    struct Value {
        Kind kind = Kind::Long;
        LONG l = 0;
        double d = 0.0;
        std::optional<std::u16string> text;   // nullopt: a null BSTR

        // All fields are compared, which works because the ones a kind does not use keep their
        // initial values. Doubles are compared by their bits: 0.0 and -0.0 differ, and a NaN
        // equals another with the same bits.
        friend bool operator==(const Value& a, const Value& b) {
            return a.kind == b.kind && a.l == b.l && std::bit_cast<std::uint64_t>(a.d) == std::bit_cast<std::uint64_t>(b.d) &&
                   a.text == b.text;
        }
    };
    // One call as the tree saw it: "WriteLong", "ReadDouble", ...; the value written, if any.
    struct Call {
        std::string op;
        std::u16string path;
        std::u16string tag;
        std::optional<Value> written;
    };

    // The count starts at 1, and Attach takes over that reference. Adding another one here would
    // keep the object alive forever.
    static com::ComPtr<MemoryRegistryFile> Create() { return com::ComPtr<MemoryRegistryFile>::Attach(new MemoryRegistryFile); }

    // A call for which `failer` answers a failure code returns it and changes nothing.
    void FailWhen(std::function<HRESULT(const Call&)> failer) { m_failer = std::move(failer); }

    // Direct access for tests.
    void SetLong(std::u16string_view path, std::u16string_view tag, LONG v) { Store(path, tag, Value{Kind::Long, v, 0.0, {}}); }
    void SetDouble(std::u16string_view path, std::u16string_view tag, double v) {
        Store(path, tag, Value{Kind::Double, 0, v, {}});
    }
    void SetText(std::u16string_view path, std::u16string_view tag, std::u16string_view v) {
        Store(path, tag, Value{Kind::Text, 0, 0.0, std::u16string(v)});
    }
    // Returns a copy, so the result stays as it was even if the tag is written or the tree cleared
    // later. The lookups use find, so asking for an unknown path does not create it.
    std::optional<Value> Get(std::u16string_view path, std::u16string_view tag) const {
        auto p = m_values.find(std::u16string(path));
        if (p == m_values.end()) return std::nullopt;
        auto t = p->second.find(std::u16string(tag));
        if (t == p->second.end()) return std::nullopt;
        return t->second;
    }
    // Also true for a key that holds no values itself but has had a value stored somewhere below
    // it.
    bool HasKey(std::u16string_view path) const { return m_keys.count(std::u16string(path)) != 0; }
    // Every (path, tag) stored, in path then tag order.
    std::vector<std::pair<std::u16string, std::u16string>> AllTags() const {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (const auto& [path, tags] : m_values)
            for (const auto& [tag, value] : tags) out.emplace_back(path, tag);
        return out;
    }
    // The reference follows the live log: later calls extend it and ClearCalls empties it. Copy it
    // to keep a snapshot.
    const std::vector<Call>& Calls() const { return m_calls; }
    // Stored values and the failer stay, so a test can prepare the tree through the interface and
    // then watch only the calls that follow.
    void ClearCalls() { m_calls.clear(); }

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

    // IDispatch: early-bound use only.
    HRESULT GetTypeInfoCount(UINT* p) override {
        if (p) *p = 0;
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    HRESULT LoadFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT SaveFile(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT ReservedSlot9() override { return E_NOTIMPL; }
    HRESULT ReservedSlot10() override { return E_NOTIMPL; }
    HRESULT ReservedSlot11() override { return E_NOTIMPL; }
    HRESULT ReservedSlot12() override { return E_NOTIMPL; }

    HRESULT ReadLong(BSTR path, BSTR tag, LONG defaultValue, LONG* pVal) override {
        // Logging comes before the pointer check, so a read with a null output still appears in
        // the log, and a failure code from the failer wins over E_POINTER.
        if (HRESULT hr = Enter("ReadLong", path, tag, std::nullopt); FAILED(hr)) return hr;
        if (!pVal) return E_POINTER;
        auto v = Get(View(path), View(tag));
        if (v && v->kind != Kind::Long) return DISP_E_TYPEMISMATCH;
        *pVal = v ? v->l : defaultValue;
        return S_OK;
    }
    HRESULT WriteLong(BSTR path, BSTR tag, LONG value) override {
        Value v{Kind::Long, value, 0.0, {}};
        // Enter receives its own copy of the value for the log, which leaves this one intact for
        // Store.
        if (HRESULT hr = Enter("WriteLong", path, tag, v); FAILED(hr)) return hr;
        Store(View(path), View(tag), v);
        return S_OK;
    }
    HRESULT ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) override {
        if (HRESULT hr = Enter("ReadDouble", path, tag, std::nullopt); FAILED(hr)) return hr;
        if (!pVal) return E_POINTER;
        auto v = Get(View(path), View(tag));
        if (v && v->kind != Kind::Double) return DISP_E_TYPEMISMATCH;
        *pVal = v ? v->d : defaultValue;
        return S_OK;
    }
    HRESULT WriteDouble(BSTR path, BSTR tag, DOUBLE value) override {
        Value v{Kind::Double, 0, value, {}};
        if (HRESULT hr = Enter("WriteDouble", path, tag, v); FAILED(hr)) return hr;
        Store(View(path), View(tag), v);
        return S_OK;
    }
    HRESULT ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) override {
        if (HRESULT hr = Enter("ReadBSTR", path, tag, std::nullopt); FAILED(hr)) return hr;
        if (!pVal) return E_POINTER;
        auto v = Get(View(path), View(tag));
        if (v && v->kind != Kind::Text) return DISP_E_TYPEMISMATCH;
        // Three outcomes are kept apart: an absent tag gives a copy of the default, a stored null
        // gives null, and stored text, even empty, gives a new string that the caller must free.
        if (!v) {
            *pVal = com::Bstr::Copy(defaultValue).Detach();
        } else {
            *pVal = v->text ? com::Bstr(std::u16string_view(*v->text)).Detach() : nullptr;
        }
        return S_OK;
    }
    HRESULT WriteBSTR(BSTR path, BSTR tag, BSTR value) override {
        Value v{Kind::Text, 0, 0.0, {}};
        // A null BSTR leaves the text as nullopt, so it is logged and stored as different from an
        // empty string.
        if (value) v.text = std::u16string(value, SysStringLen(value));
        if (HRESULT hr = Enter("WriteBSTR", path, tag, v); FAILED(hr)) return hr;
        Store(View(path), View(tag), v);
        return S_OK;
    }
    // Byte arrays are refused before Enter, so these calls do not show up in the log either.
    HRESULT ReadBytes(BSTR, BSTR, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT WriteBytes(BSTR, BSTR, SAFEARRAY*) override { return E_NOTIMPL; }
    HRESULT ReservedSlot21() override { return E_NOTIMPL; }
    HRESULT ReservedSlot22() override { return E_NOTIMPL; }
    HRESULT Clear() override {
        // Values and keys have to go together, or HasKey would go on reporting keys whose values
        // are gone. The call log and the failer are kept.
        m_values.clear();
        m_keys.clear();
        return S_OK;
    }
    HRESULT ReservedSlot24() override { return E_NOTIMPL; }
    HRESULT ReservedSlot25() override { return E_NOTIMPL; }
    HRESULT InfoComponentGet(BSTR key, LONG, BSTR* nodeName, LONG* nodeType, VARIANT_BOOL* found) override {
        // The name and type outputs are optional and get only null and 0; the answer is in the
        // found flag, the one pointer that is required. The query is not logged and the failer is
        // not asked.
        if (nodeName) *nodeName = nullptr;
        if (nodeType) *nodeType = 0;
        if (!found) return E_POINTER;
        *found = HasKey(View(key)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    MemoryRegistryFile() = default;
    // Being private, it keeps code outside the class from deleting the object or placing it on the
    // stack, which leaves its end to Release.
    ~MemoryRegistryFile() = default;

    static std::u16string_view View(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

    HRESULT Enter(const char* op, BSTR path, BSTR tag, std::optional<Value> written) {
        // The failer is given this local copy, not the logged entry, so it may even clear the log
        // while it runs. The entry is already in the log by then, so failed calls are recorded as
        // well.
        Call c{op, std::u16string(View(path)), std::u16string(View(tag)), std::move(written)};
        m_calls.push_back(c);
        return m_failer ? m_failer(c) : S_OK;
    }
    void Store(std::u16string_view path, std::u16string_view tag, Value v) {
        m_values[std::u16string(path)][std::u16string(tag)] = std::move(v);
        // Every key of the path exists from now on.
        std::u16string p(path);
        // Walks up from the full path by cutting at the last backslash: "A\B\C" adds "A\B\C", then
        // "A\B", then "A", and stops when no backslash is left. The empty root key is not added on
        // the way.
        for (;;) {
            m_keys.insert(p);
            const auto cut = p.rfind(u'\\');
            if (cut == std::u16string::npos) break;
            p.resize(cut);
        }
    }

    std::atomic<LONG> m_refs{1};
    std::map<std::u16string, std::map<std::u16string, Value>> m_values;
    std::set<std::u16string> m_keys;
    std::vector<Call> m_calls;
    std::function<HRESULT(const Call&)> m_failer;
};

}  // namespace thresholdtest
