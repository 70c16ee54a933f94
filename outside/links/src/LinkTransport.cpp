/*
 * Puts the COM-style transport interface in front of a shared LinkEngine. Methods check their
 * pointers and ranges first, then run the engine operation through Call, which turns a missing
 * engine or a C++ exception into an HRESULT. Bad arguments are therefore reported even when no
 * engine is attached. MakeTransport builds the plain or the serial object and attaches the engine
 * before handing out an interface.
 */
#include "LinkTransport.h"

#include <new>

#include "SerialChannel.h"
#include "com/bstr.h"
#include "system/codepage.h"

namespace links {

namespace {

// 16 << 20 is 16,777,216 bytes; an image of exactly that size still passes.
constexpr ULONG kMaxImage = 16u << 20;
constexpr ULONG kMaxRegisterAddress = 8;
constexpr ULONG kMaxRegisterData = 64;

}  // namespace

// Runs `body` on the engine and keeps exceptions from crossing the interface. The local shared_ptr
// holds the engine alive until `body` returns, even if the transport lets go of its own reference
// meanwhile.
template <class F>
HRESULT CLinkTransport::Call(F&& body) {
    try {
        std::shared_ptr<LinkEngine> engine = m_engine;
        if (!engine) return LINK_E_CLOSED;
        return body(*engine);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void CLinkTransport::FinalRelease() {
    // Other holders of the shared pointer may outlive this object, so the engine is closed
    // explicitly rather than left to its destructor. Close also ends calls still waiting, with
    // LINK_E_CLOSED.
    if (m_engine) m_engine->Close();
}

HRESULT CLinkTransport::SetEnabled(ULONG enable) {
    return Call([&](LinkEngine& e) {
        e.SetEnabled(enable != 0);
        return S_OK;
    });
}

HRESULT CLinkTransport::GetStatus(ULONG* status) {
    if (!status) return E_POINTER;
    return Call([&](LinkEngine& e) {
        *status = e.Ready() ? LINK_STATUS_READY : 0;
        return S_OK;
    });
}

HRESULT CLinkTransport::Send(const BYTE* data, ULONG count, ULONG timeoutMs) {
    if (!data) return E_POINTER;
    if (count == 0 || count > kMaxCommand) return E_INVALIDARG;
    return Call([&](LinkEngine& e) { return e.Send(data, count, timeoutMs); });
}

HRESULT CLinkTransport::Query(const BYTE* data, ULONG count, ULONG timeoutMs, BYTE* reply, ULONG* replySize,
                              ULONG replyTimeoutMs) {
    if (!data || !reply || !replySize) return E_POINTER;
    // `replySize` is the buffer's capacity on entry and the reply's length on return. Saving the
    // capacity and zeroing it at once means every later failure, a bad `count` included, reports
    // an empty reply.
    const ULONG room = *replySize;
    *replySize = 0;
    if (count == 0 || count > kMaxCommand) return E_INVALIDARG;
    return Call([&](LinkEngine& e) {
        std::size_t size = room;
        HRESULT hr = e.Query(data, count, timeoutMs, reply, size, replyTimeoutMs);
        if (SUCCEEDED(hr)) *replySize = static_cast<ULONG>(size);
        return hr;
    });
}

HRESULT CLinkTransport::Write(const BYTE* address, ULONG addressCount, const BYTE* data, ULONG dataCount) {
    if (!address || !data) return E_POINTER;
    if (addressCount == 0 || addressCount > kMaxRegisterAddress || dataCount == 0 || dataCount > kMaxRegisterData)
        return E_INVALIDARG;
    return Call([&](LinkEngine& e) { return e.WriteRegister(address, addressCount, data, dataCount); });
}

HRESULT CLinkTransport::Write(const BYTE* address, ULONG addressCount, ULONG value, ULONG valueCount) {
    if (!address) return E_POINTER;
    if (addressCount == 0 || addressCount > kMaxRegisterAddress || valueCount == 0 || valueCount > 4)
        return E_INVALIDARG;
    BYTE bytes[4];
    // Lowest byte first, independent of the host's byte order: value 0x1234 with a `valueCount` of
    // 2 sends 34 12. Bytes of `value` above `valueCount` are not sent.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
    return Call([&](LinkEngine& e) { return e.WriteRegister(address, addressCount, bytes, valueCount); });
}

HRESULT CLinkTransport::Read(LinkIdentityRecord* record) {
    if (!record) return E_POINTER;
    return Call([&](LinkEngine& e) { return e.ReadIdentity(*record); });
}

HRESULT CLinkTransport::Register(ILinkEventSink* sink) {
    if (!sink) return E_POINTER;
    return Call([&](LinkEngine& e) { return e.Register(sink); });
}

HRESULT CLinkTransport::Unregister() {
    return Call([&](LinkEngine& e) { return e.Unregister(); });
}

HRESULT CLinkTransport::SetMask(ULONG mask) {
    return Call([&](LinkEngine& e) {
        e.SetMask(mask);
        return S_OK;
    });
}

HRESULT CLinkTransport::GetState(ULONG, ULONG, BYTE* state) {
    if (!state) return E_POINTER;
    return Call([&](LinkEngine& e) {
        std::string text;
        std::uint8_t s = 0;
        // One version transaction yields both state and text; this method keeps the state,
        // GetVersion the text. `state` is left untouched on failure.
        HRESULT hr = e.ReadVersion(s, text);
        if (SUCCEEDED(hr)) *state = s;
        return hr;
    });
}

HRESULT CLinkTransport::GetVersion(ULONG, ULONG, BSTR* version) {
    if (!version) return E_POINTER;
    *version = nullptr;
    // The result was cleared beforehand, so a failed query or an exception during conversion
    // leaves null. Detach passes ownership of the finished string to the caller.
    return Call([&](LinkEngine& e) {
        std::string text;
        std::uint8_t s = 0;
        HRESULT hr = e.ReadVersion(s, text);
        if (FAILED(hr)) return hr;
        *version = com::Bstr(sys::FromAnsi(text)).Detach();
        return S_OK;
    });
}

HRESULT CLinkTransport::Upload(const BYTE* image, ULONG size, ILinkUploadCallback* callback) {
    if (!image) return E_POINTER;
    if (size == 0 || size > kMaxImage) return E_INVALIDARG;
    // The upload runs to its end on the calling thread, so the callback fires before this method
    // returns. It also hears of failures made by Call, such as LINK_E_CLOSED, but not of the
    // argument errors above.
    HRESULT hr = Call([&](LinkEngine& e) { return e.Upload(image, size); });
    if (callback) {
        if (SUCCEEDED(hr))
            callback->OnUploadCompleted();
        else
            callback->OnUploadFailed(hr);
    }
    return hr;
}

HRESULT CLinkTransport::CancelUpload(BYTE uploadFlag) {
    return Call([&](LinkEngine& e) {
        // The flag is inverted: 0 cancels a running upload and refuses later ones, any other value
        // lets uploads run again.
        e.CancelUpload(uploadFlag == 0);
        return S_OK;
    });
}

HRESULT CSerialTransport::WaitForModule() {
    return Call([](LinkEngine& e) { return e.WaitForModule(); });
}

HRESULT CSerialTransport::SetSpeed(LONG speedIndex) {
    const unsigned bps = SpeedOfIndex(speedIndex);
    // A speed of 0 marks an index without a usable rate, and the line is left as it is.
    if (!bps) return E_INVALIDARG;
    return Call([&](LinkEngine& e) { return e.ChangeSpeed(bps); });
}

HRESULT CSerialTransport::CancelWait(BYTE waitFlag) {
    return Call([&](LinkEngine& e) {
        // Same inverted sense as CancelUpload: 0 cancels the wait, nonzero clears the
        // cancellation.
        e.CancelWait(waitFlag == 0);
        return S_OK;
    });
}

HRESULT MakeTransport(std::shared_ptr<LinkEngine> engine, bool serial, ILinkTransport** out) {
    HRESULT hr;
    if (serial) {
        com::ComObject<CSerialTransport>* t = nullptr;
        hr = com::ComObject<CSerialTransport>::CreateInstance(&t);
        if (FAILED(hr)) return hr;
        // The engine goes in before QueryInterface, so a caller never receives a transport whose
        // calls would find none.
        t->Attach(engine);
        return t->QueryInterface(ILinkTransport::iid, reinterpret_cast<void**>(out));
    }
    com::ComObject<CLinkTransport>* t = nullptr;
    hr = com::ComObject<CLinkTransport>::CreateInstance(&t);
    if (FAILED(hr)) return hr;
    t->Attach(engine);
    return t->QueryInterface(ILinkTransport::iid, reinterpret_cast<void**>(out));
}

}  // namespace links
