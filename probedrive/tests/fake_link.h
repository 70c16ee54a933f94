// A scripted module behind fake link components, for the driver's tests: what the driver sends
// is recorded, and replies come from handlers chosen by the command's code bytes.
//
//   auto module = std::make_shared<FakeModule>();
//   module->On({0xFB, 0xAE}, [](const Bytes&) { return Reply{{0x05, 0x00}}; });
//   driver.Services().createComponent = module->Factory();   // SerialLink and UsbLink are fakes
//
// The handheld's defaults answer the connection: D8 (rate 115200), 0x3A (version
// "HLTv0.3.0.0"), DD and FF D1 (serial numbers), FF FB 7D (no current generators). A command
// that expects a reply and has no handler fails as a silent line (LINK_E_TIMEOUT).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com/com.h"
#include "links/links.h"

namespace pdtest {

using Bytes = std::vector<std::uint8_t>;

// The outcome of one command. `hr` decides what is used: a query copies `bytes` out only when `hr`
// is a success, and a plain send passes on `hr` alone.
struct Reply {
    Reply() = default;
    Reply(Bytes bytes, HRESULT hr = S_OK, std::u16string source = {}, std::u16string description = {})
        : bytes(std::move(bytes)), hr(hr), source(std::move(source)), description(std::move(description)) {}

    Bytes bytes;
    HRESULT hr = S_OK;
    // Error information the transport posts with a failure (source, description).
    std::u16string source, description;
};

// Little builders of reply bytes.
inline void PutWord(Bytes& b, std::uint16_t v) {
    // Low byte first, so 0x1234 goes out as 34 12. PutDword keeps the same order: 115200 is
    // 0x0001C200 and becomes 00 C2 01 00.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutDword(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void PutFloat(Bytes& b, float v) {
    std::uint32_t u;
    // The bit pattern is copied, not the value converted: 1.0f becomes 0x3F800000, then 00 00 80
    // 3F.
    std::memcpy(&u, &v, 4);
    PutDword(b, u);
}
inline void PutText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
inline void PutList(Bytes& b, const Bytes& list) {
    // The count goes ahead of the bytes as a word, so an empty list is still two bytes, 00 00. A
    // list must stay within 65535 bytes for the count to hold.
    PutWord(b, static_cast<std::uint16_t>(list.size()));
    b.insert(b.end(), list.begin(), list.end());
}

// Holds the whole scripted state; the link and transport objects only point here, so several
// opened links share one record. It must be owned by a shared_ptr before Factory() is called,
// because that uses shared_from_this().
class FakeModule : public std::enable_shared_from_this<FakeModule> {
public:
    using Handler = std::function<Reply(const Bytes& command)>;

    FakeModule() {
        On({0xD8}, [](const Bytes&) { Bytes b; PutDword(b, 115200); return Reply{b}; });
        // `version` is read when the command arrives, so a test can change it after construction.
        // That read takes no lock; set it while no query is running.
        On({0x3A}, [this](const Bytes&) { Bytes b; PutText(b, version); return Reply{b}; });
        On({0xDD}, [](const Bytes&) { Bytes b; PutText(b, "SN-NEW-0001"); return Reply{b}; });
        On({0xFF, 0xD1}, [](const Bytes&) { Bytes b; PutText(b, "SN-OLD-0001"); return Reply{b}; });
        // Bytes 3 and 4 of the command are a 16-bit mask, low byte first, so the command needs at
        // least five bytes. The reply repeats the mask and adds an empty list for each set bit: 05
        // 00 has bits 0 and 2 set and gives 05 00 00 00 00 00.
        On({0xFF, 0xFB, 0x7D}, [](const Bytes& c) {
            Bytes b{c[3], c[4]};
            for (int bit = 0; bit < 16; ++bit)
                if ((c[3] | c[4] << 8) & (1 << bit)) PutList(b, {});
            return Reply{b};
        });
    }

    std::string version = "HLTv0.3.0.0 2010";

    // The handler of the commands that begin with `code` (the longest code matches first).
    void On(Bytes code, Handler handler) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Assignment replaces an earlier handler of the same code, which is how a test overrides
        // one of the constructor's defaults.
        m_handlers[std::move(code)] = std::move(handler);
    }

    // Every message sent to the module, in order.
    std::vector<Bytes> Sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::vector<Bytes> SentWithCode(const Bytes& code) {
        std::vector<Bytes> out;
        // Sent() takes the lock and returns a copy, so this method must not hold m_mutex itself.
        // The size test keeps std::equal from reading past a message shorter than `code`; an empty
        // `code` selects every message.
        for (const Bytes& m : Sent())
            if (m.size() >= code.size() && std::equal(code.begin(), code.end(), m.begin())) out.push_back(m);
        return out;
    }
    void ClearSent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }

    // Messages and actions in the one order they happened: a message as its bytes in hex
    // ("FF FB A6 01"), an action as Actions() writes it ("register 20=01", "pause 1000").
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    // Also drops the time-outs, but leaves Sent() and Actions() as they were.
    void ClearLog() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.clear();
        m_timeouts.clear();
    }
    // The time-out the driver gave each message (of a query, the reply's), in order.
    std::vector<ULONG> Timeouts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timeouts;
    }
    // The transport calls this just before Answer(), so the n-th time-out belongs to the n-th
    // message as long as messages do not overlap and neither list was cleared alone.
    void NoteTimeout(ULONG ms) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timeouts.push_back(ms);
    }

    // What the driver did with the link besides messages, in order: "enable 0", "register
    // 40=03", "register2 31=05", "open COM3 speed 2", "open usb 04030201", "mask 8e",
    // "register sink", "unregister", "speed 2", "wait", "cancel 0".
    std::vector<std::string> Actions() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_actions;
    }
    void Act(std::string text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied here first and moved only on the next line; the other way round the log would get
        // a moved-from string.
        m_log.push_back(text);
        m_actions.push_back(std::move(text));
    }

    // The answer to a message; replies to queries are cut to `room`.
    Reply Answer(const Bytes& message, bool query) {
        // The handler is copied out under the lock and run after it is released, so it may itself
        // call Sent(), On() or Act() without deadlock. Its own message is already recorded by
        // then.
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back(message);
            std::string hex;
            for (std::uint8_t b : message) {
                // Room for a space, two digits and the terminating zero.
                char digits[4];
                std::snprintf(digits, sizeof digits, hex.empty() ? "%02X" : " %02X", b);
                hex += digits;
            }
            m_log.push_back(std::move(hex));
            // Starting at 0 with a strict comparison means a handler with an empty code is never
            // chosen. For FF FB 7D 01 00, a handler for FF FB 7D (3) wins over one for FF (1),
            // whatever the map's order.
            std::size_t best = 0;
            for (auto& [code, h] : m_handlers)
                if (code.size() > best && message.size() >= code.size() &&
                    std::equal(code.begin(), code.end(), message.begin())) {
                    best = code.size();
                    handler = h;
                }
        }
        if (handler) return handler(message);
        // Without a handler a plain send succeeds. To make a send fail, register a handler that
        // returns a failing `hr`.
        return query ? Reply{{}, LINK_E_TIMEOUT} : Reply{};
    }

    // The registered status sink, called from a thread of the test.
    com::ComPtr<ILinkEventSink> Sink() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sink;
    }
    void SetSink(ILinkEventSink* sink) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sink = sink;
    }
    HRESULT RaiseStatus(std::uint8_t status) {
        // The sink is fetched under the lock but called outside it, so its handler may come back
        // into this module, for instance to unregister. With no sink registered the result is
        // S_FALSE.
        auto sink = Sink();
        return sink ? sink->OnStatus(&status, 1) : S_FALSE;
    }

    // The handheld's hello: ends a WaitForModule with S_OK.
    void Hello() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stays set: a hello that comes before the wait is not lost, and later waits return at
        // once unless cancelled.
        m_hello = true;
        m_changed.notify_all();
    }
    HRESULT WaitForModule() {
        // Must come before the lock is taken, since Act() locks the same non-recursive mutex.
        Act("wait");
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_hello || m_cancelled; });
        m_waiting = false;
        // If both the hello and a cancel have arrived, the cancel wins.
        return m_cancelled ? S_FALSE : S_OK;
    }
    // True only while a thread is blocked in WaitForModule() or just waking from it. A wait whose
    // condition already holds never shows here, because the mutex is kept throughout.
    bool Waiting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    void CancelWait(BYTE flag) {
        Act("cancel " + std::to_string(flag));
        std::lock_guard<std::mutex> lock(m_mutex);
        // Flag 0 cancels the present wait and later ones too; another flag value clears the
        // cancellation, so waits can block again.
        m_cancelled = flag == 0;
        m_changed.notify_all();
    }

    // Link components that lead to this module, for DriverServices::createComponent. The link
    // configurator is absent, as the driver tolerates.
    std::function<HRESULT(REFCLSID, IUnknown**)> Factory();

private:
    // Guards the fields below. It is not recursive: methods that use another locking method call
    // it before taking the lock themselves.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Bytes, Handler> m_handlers;
    std::vector<Bytes> m_sent;
    std::vector<std::string> m_actions;
    std::vector<std::string> m_log;
    std::vector<ULONG> m_timeouts;
    com::ComPtr<ILinkEventSink> m_sink;
    bool m_hello = false, m_cancelled = false, m_waiting = false;
};

inline std::string Hex(std::uint32_t v, int digits = 2) {
    char b[16];
    // `digits` is a minimum width, not a limit: 0x5 gives "05", 0x1234 gives "1234", and
    // 0x04030201 with width 8 keeps its leading zero.
    std::snprintf(b, sizeof b, "%0*x", digits, v);
    return b;
}

// Translates each interface call into a record or an answer of `module` and keeps no state of its
// own. `module` has to be set before the first recorded call, as it is used unchecked.
class FakeTransport : public com::ObjectRoot,
                      public ILinkTransport,
                      public ILinkRegisters,
                      public ILinkRegisters2,
                      public ILinkNotification,
                      public ISerialConnect,
                      public ISupportErrorInfo {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ILinkTransport>, com::Iface<ILinkRegisters>,
                                         com::Iface<ILinkRegisters2>, com::Iface<ILinkNotification>,
                                         com::Iface<ISerialConnect>, com::Iface<ISupportErrorInfo>>;
    std::shared_ptr<FakeModule> module;

    // The reserved slots refuse without recording anything, so a call to one leaves no trace in
    // Log().
    HRESULT ReservedSlot3() override { return E_NOTIMPL; }
    HRESULT ReservedSlot4() override { return E_NOTIMPL; }
    HRESULT ReservedSlot5() override { return E_NOTIMPL; }
    HRESULT ReservedSlot6() override { return E_NOTIMPL; }
    HRESULT ReservedSlot7() override { return E_NOTIMPL; }
    HRESULT ReservedSlot9() override { return E_NOTIMPL; }
    HRESULT ReservedSlot10() override { return E_NOTIMPL; }
    HRESULT ReservedSlot12() override { return E_NOTIMPL; }

    HRESULT SetEnabled(ULONG enable) override {
        module->Act("enable " + std::to_string(enable));
        return S_OK;
    }
    HRESULT GetStatus(ULONG* status) override {
        *status = LINK_STATUS_READY;
        return S_OK;
    }
    // The time-out is only noted; nothing here waits for it.
    HRESULT Send(const BYTE* data, ULONG count, ULONG timeoutMs) override {
        module->NoteTimeout(timeoutMs);
        return Fail(module->Answer(Bytes(data, data + count), false));
    }
    // `replySize` carries the buffer's room in and the reply's length out. Only the reply's
    // time-out is noted; the unnamed one before the buffer is ignored.
    HRESULT Query(const BYTE* data, ULONG count, ULONG, BYTE* reply, ULONG* replySize, ULONG replyTimeoutMs) override {
        module->NoteTimeout(replyTimeoutMs);
        const Reply r = module->Answer(Bytes(data, data + count), true);
        if (FAILED(r.hr)) {
            *replySize = 0;
            return Fail(r);
        }
        // A reply that does not fit is refused whole, with size 0 and the buffer untouched. The
        // default version text takes 17 bytes with its zero, so a room of 16 yields
        // LINK_E_TOOLONG.
        if (r.bytes.size() > *replySize) {
            *replySize = 0;
            return LINK_E_TOOLONG;
        }
        std::copy(r.bytes.begin(), r.bytes.end(), reply);
        *replySize = static_cast<ULONG>(r.bytes.size());
        return S_OK;
    }
    HRESULT Write(const BYTE* address, ULONG, const BYTE* data, ULONG) override {
        // Only the first byte of address and data is logged, and both lengths are ignored. The
        // overload taking a number logs "register2" instead, which tells the two apart.
        module->Act("register " + Hex(address[0]) + "=" + Hex(data[0]));
        return S_OK;
    }
    HRESULT Write(const BYTE* address, ULONG, ULONG value, ULONG) override {
        module->Act("register2 " + Hex(address[0]) + "=" + Hex(value));
        return S_OK;
    }
    HRESULT Register(ILinkEventSink* sink) override {
        module->Act("register sink");
        module->SetSink(sink);
        return S_OK;
    }
    HRESULT Unregister() override {
        module->Act("unregister");
        module->SetSink(nullptr);
        return S_OK;
    }
    HRESULT SetMask(ULONG mask) override {
        module->Act("mask " + Hex(mask));
        return S_OK;
    }
    // Blocks the calling thread until the module's Hello() or a CancelWait(0) from another thread.
    HRESULT WaitForModule() override { return module->WaitForModule(); }
    HRESULT SetSpeed(LONG speedIndex) override {
        module->Act("speed " + std::to_string(speedIndex));
        return S_OK;
    }
    HRESULT CancelWait(BYTE waitFlag) override {
        module->CancelWait(waitFlag);
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == ILinkTransport::iid ? S_OK : S_FALSE; }

private:
    // Returns `hr` unchanged, success included. Error information is posted only for a failure
    // that carries a source or description; otherwise the thread's present error information is
    // left alone.
    static HRESULT Fail(const Reply& r) {
        if (FAILED(r.hr) && (!r.source.empty() || !r.description.empty())) {
            com::ComPtr<ICreateErrorInfo> create;
            CreateErrorInfo(&create);
            // Local copies, because the setters take non-const string pointers and `r` is const.
            std::u16string source = r.source, description = r.description;
            create->SetGUID(ILinkTransport::iid);
            create->SetSource(source.data());
            create->SetDescription(description.data());
            com::ComPtr<IErrorInfo> info;
            create.As(info);
            // COM keeps the error object per thread, so it is set here on the thread that receives
            // the failing result.
            SetErrorInfo(0, info.Get());
        }
        return r.hr;
    }
};

// Each call makes a new transport on the same module. `module` is filled in before the pointer is
// handed out.
inline com::ComPtr<ILinkTransport> NewTransport(const std::shared_ptr<FakeModule>& module) {
    com::ComObject<FakeTransport>* t = nullptr;
    com::ComObject<FakeTransport>::CreateInstance(&t);
    t->module = module;
    return com::ComPtr<ILinkTransport>(t);
}

class FakeSerialLink : public com::ObjectRoot, public ISerialLink {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ISerialLink>>;
    std::shared_ptr<FakeModule> module;
    HRESULT Open(LONG comPort, LONG speedIndex, ILinkTransport** transport) override {
        module->Act("open COM" + std::to_string(comPort) + " speed " + std::to_string(speedIndex));
        return NewTransport(module).CopyTo(transport);
    }
};

class FakeUsbLink : public com::ObjectRoot, public IUsbLink {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUsbLink>>;
    std::shared_ptr<FakeModule> module;
    HRESULT ReservedSlot3() override { return E_NOTIMPL; }
    HRESULT ReservedSlot4() override { return E_NOTIMPL; }
    HRESULT ReservedSlot5() override { return E_NOTIMPL; }
    HRESULT Open(ULONG moduleAddress, ILinkTransport** transport) override {
        module->Act("open usb " + Hex(moduleAddress, 8));
        return NewTransport(module).CopyTo(transport);
    }
};

inline std::function<HRESULT(REFCLSID, IUnknown**)> FakeModule::Factory() {
    // The factory holds the module weakly, so storing it in the driver's services does not prolong
    // the module's life; after the module is gone it returns E_FAIL. Links and transports already
    // created hold it strongly.
    std::weak_ptr<FakeModule> weak = shared_from_this();
    return [weak](REFCLSID clsid, IUnknown** unknown) -> HRESULT {
        auto module = weak.lock();
        if (!module) return E_FAIL;
        if (clsid == CLSID_SerialLink) {
            com::ComObject<FakeSerialLink>* link = nullptr;
            com::ComObject<FakeSerialLink>::CreateInstance(&link);
            link->module = module;
            return com::ComPtr<IUnknown>(static_cast<ISerialLink*>(link)).CopyTo(unknown);
        }
        if (clsid == CLSID_UsbLink) {
            com::ComObject<FakeUsbLink>* link = nullptr;
            com::ComObject<FakeUsbLink>::CreateInstance(&link);
            link->module = module;
            return com::ComPtr<IUnknown>(static_cast<IUsbLink*>(link)).CopyTo(unknown);
        }
        // Any other class, the link configurator among them, is reported as not registered.
        return REGDB_E_CLASSNOTREG;
    };
}

}  // namespace pdtest
