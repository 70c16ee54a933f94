// The transport a link's Open hands out: the component face of a LinkEngine. The USB link's
// transport answers every link interface but ISerialConnect; the serial link's answers that too.
// Releasing the last reference closes the line.
#pragma once

#include <memory>

#include "LinkEngine.h"
#include "com/object.h"
#include "links/links.h"

namespace links {

class CLinkTransport : public com::ObjectRoot,
                       public ILinkTransport,
                       public ILinkRegisters,
                       public ILinkRegisters2,
                       public ILinkIdentity,
                       public ILinkAuxiliary,
                       public ILinkNotification,
                       public ILinkUpload {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ILinkTransport>, com::Iface<ILinkRegisters>,
                                         com::Iface<ILinkRegisters2>, com::Iface<ILinkIdentity>,
                                         com::Iface<ILinkAuxiliary>, com::Iface<ILinkNotification>,
                                         com::Iface<ILinkUpload>>;

    void Attach(std::shared_ptr<LinkEngine> engine) { m_engine = std::move(engine); }
    void FinalRelease();

    // Reserved slots of every interface here.
    HRESULT ReservedSlot3() override { return E_NOTIMPL; }
    HRESULT ReservedSlot4() override { return E_NOTIMPL; }
    HRESULT ReservedSlot6() override { return E_NOTIMPL; }
    HRESULT ReservedSlot7() override { return E_NOTIMPL; }
    HRESULT ReservedSlot9() override { return E_NOTIMPL; }
    HRESULT ReservedSlot10() override { return E_NOTIMPL; }
    HRESULT ReservedSlot12() override { return E_NOTIMPL; }

    // ILinkTransport
    HRESULT SetEnabled(ULONG enable) override;
    HRESULT GetStatus(ULONG* status) override;
    HRESULT Send(const BYTE* data, ULONG count, ULONG timeoutMs) override;
    HRESULT Query(const BYTE* data, ULONG count, ULONG timeoutMs, BYTE* reply, ULONG* replySize,
                  ULONG replyTimeoutMs) override;
    // ILinkRegisters, ILinkRegisters2
    HRESULT Write(const BYTE* address, ULONG addressCount, const BYTE* data, ULONG dataCount) override;
    HRESULT Write(const BYTE* address, ULONG addressCount, ULONG value, ULONG valueCount) override;
    // ILinkIdentity
    HRESULT Read(LinkIdentityRecord* record) override;
    // ILinkNotification
    HRESULT Register(ILinkEventSink* sink) override;
    HRESULT Unregister() override;
    HRESULT SetMask(ULONG mask) override;
    // ILinkUpload
    HRESULT GetState(ULONG unit, ULONG flags, BYTE* state) override;
    HRESULT GetVersion(ULONG unit, ULONG flags, BSTR* version) override;
    HRESULT CancelUpload(BYTE uploadFlag) override;
    HRESULT Upload(const BYTE* image, ULONG size, ILinkUploadCallback* callback) override;

protected:
    // Runs `body` with a reference to the engine held for the whole call, so that a last
    // release from another thread during the call (which closes the line) leaves it whole.
    template <class F>
    HRESULT Call(F&& body);

    std::shared_ptr<LinkEngine> m_engine;
};

class CSerialTransport : public CLinkTransport, public ISerialConnect {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ILinkTransport>, com::Iface<ILinkRegisters>,
                                         com::Iface<ILinkRegisters2>, com::Iface<ILinkIdentity>,
                                         com::Iface<ILinkAuxiliary>, com::Iface<ILinkNotification>,
                                         com::Iface<ILinkUpload>, com::Iface<ISerialConnect>>;

    // Reserved slots 5 and 6 of ISerialConnect.
    HRESULT ReservedSlot5() override { return E_NOTIMPL; }
    HRESULT ReservedSlot6() override { return E_NOTIMPL; }

    HRESULT WaitForModule() override;
    HRESULT SetSpeed(LONG speedIndex) override;
    HRESULT CancelWait(BYTE waitFlag) override;
};

// Makes the transport object over a started engine and hands out its ILinkTransport.
HRESULT MakeTransport(std::shared_ptr<LinkEngine> engine, bool serial, ILinkTransport** out);

}  // namespace links
