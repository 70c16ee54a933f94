// Vuraza640's subscriber to the driver's events (_IProbedriveEvents): it forwards the end of
// the driver's initialisation, InitCompleted (dispid 1, one 32-bit HRESULT), to the reader and
// ignores every other event.
//
// The sink that the driver holds is an object of its own, not the reader: the reader holds the
// driver, the driver holds the sink, and the sink reaches the reader only through a weak link,
// so there is no reference cycle between reader and driver. The link is cleared under its mutex
// when the reader is released (Detach), before anything of the reader is let go of. An event
// takes a reference on the reader under that mutex (com::AddRefIfAlive) and holds it while the
// reader raises its own event, so a client that releases the reader from its handler does not
// destroy it under the raise; an event that finds the reader being destroyed does nothing.
#pragma once

#include <memory>

#include "com/types.h"
#include "com/unknown.h"

namespace formatworks {

// What the subscriber calls: the reader raises _IReaderEvents::ConnectionCompleted(hr) and
// lets no failure out.
class CConnectionNotify {
public:
    virtual void NotifyConnectionCompleted(LONG hr) = 0;

protected:
    ~CConnectionNotify() = default;
};

class CProbedriveSubscriber {
public:
    // The cookie while not subscribed.
    static constexpr DWORD kNoCookie = 0xFEFEFEFE;

    CProbedriveSubscriber() = default;
    ~CProbedriveSubscriber() { Detach(); }
    CProbedriveSubscriber(const CProbedriveSubscriber&) = delete;
    CProbedriveSubscriber& operator=(const CProbedriveSubscriber&) = delete;

    // Connects a new sink, linked to `reader` (whose identity is `readerIdentity`), to the
    // driver's _IProbedriveEvents connection point. The failure's HRESULT, with nothing kept.
    HRESULT Subscribe(IUnknown* driver, CConnectionNotify& reader, IUnknown* readerIdentity);
    // Clears the link: no event that comes later reaches the reader.
    void Detach();
    // Detach, then ends the subscription with the driver (its failure is ignored); the cookie
    // becomes kNoCookie.
    void Unsubscribe(IUnknown* driver);
    DWORD Cookie() const { return m_cookie; }

private:
    struct Link;
    std::shared_ptr<Link> m_link;
    DWORD m_cookie = kNoCookie;
};

}  // namespace formatworks
