// The three classes of the link server: the two openers and the configurator.
#pragma once

#include "com/object.h"
#include "links/links.h"

namespace links {

class CSerialLink : public com::ObjectRoot, public ISerialLink {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ISerialLink>>;
    HRESULT Open(LONG comPort, LONG speedIndex, ILinkTransport** transport) override;
};

class CUsbLink : public com::ObjectRoot, public IUsbLink {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUsbLink>>;
    HRESULT ReservedSlot3() override { return E_NOTIMPL; }
    HRESULT ReservedSlot4() override { return E_NOTIMPL; }
    HRESULT ReservedSlot5() override { return E_NOTIMPL; }
    HRESULT Open(ULONG moduleAddress, ILinkTransport** transport) override;
};

// Nothing live configures a link: the configurator checks its arguments and remembers the
// configuration so that a mismatched or repeated call is refused.
class CLinkConfigurator : public com::ObjectRoot, public ILinkConfigurator {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ILinkConfigurator>>;
    HRESULT Configure(USHORT number, ULONG flag1, ULONG flag2, ULONG flag3, ULONG flag4) override;
    HRESULT Unconfigure(USHORT number, ULONG flag1, ULONG flag2, ULONG flag3, ULONG flag4) override;

private:
    struct Configuration {
        USHORT number;
        ULONG flags[4];
        bool operator==(const Configuration&) const = default;
    };
    bool m_configured = false;
    Configuration m_configuration{};
};

}  // namespace links
