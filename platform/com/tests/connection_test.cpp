// Connection points: advise, unadvise (also during a firing), enumeration, failing sinks.
#include <gtest/gtest.h>

#include "com/com.h"
#include "testserver.h"

using com::ComPtr;
using com::EventSink;
using com::Variant;

namespace {

// A source object of the tests' own: a connection point for widget events.
class Source : public com::ObjectRoot, public com::ConnectionPointContainerImpl {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IConnectionPointContainer>>;
    // The cast picks the container base out of the object's several bases. The interface id given
    // here is the one the tests later pass to FindConnectionPoint.
    Source() : events(static_cast<IConnectionPointContainer*>(this), this, DWidgetEvents::iid) {
        AddConnectionPoint(&events);
    }
    com::ConnectionPoint events;
};

ComPtr<com::ComObject<Source>> MakeSource() {
    com::ComObject<Source>* p = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
    // function that returns a value.
    EXPECT_EQ(com::ComObject<Source>::CreateInstance(&p), S_OK);
    return ComPtr<com::ComObject<Source>>(p);
}

// A free-threaded sink that records the values it receives.
ComPtr<EventSink> Recorder(std::vector<LONG>& seen, HRESULT answer = S_OK) {
    auto sink = EventSink::Create(DWidgetEvents::iid, /*freeThreaded=*/true);
    // The handler holds a reference to the caller's vector, so the vector must outlive the sink.
    // The tests declare their vectors first for that reason.
    sink->On(DISPID_Changed, [&seen, answer](DISPPARAMS& p) {
        // The value is read as a LONG without a look at its type, so events for this sink have to
        // be fired with a LONG argument.
        seen.push_back(p.rgvarg[0].lVal);
        return answer;
    });
    return sink;
}

}  // namespace

TEST(ConnectionPoints, AdviseFireUnadvise) {
    auto src = MakeSource();
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(src->FindConnectionPoint(DWidgetEvents::iid, &cp), S_OK);
    EXPECT_EQ(src->FindConnectionPoint(IWidget::iid, &cp), CONNECT_E_NOCONNECTION);
    // The failed lookup above was given the same pointer, so the point is looked up again before
    // it is used.
    ASSERT_EQ(src->FindConnectionPoint(DWidgetEvents::iid, &cp), S_OK);

    std::vector<LONG> a, b;
    auto sa = Recorder(a, E_FAIL), sb = Recorder(b);
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(cp->Advise(sa.Get(), &ca), S_OK);
    ASSERT_EQ(cp->Advise(sb.Get(), &cb), S_OK);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);

    src->events.Fire(DISPID_Changed, {Variant(LONG(1))});   // the first sink fails; the second still hears it
    EXPECT_EQ(a, std::vector<LONG>{1});
    EXPECT_EQ(b, std::vector<LONG>{1});

    ASSERT_EQ(cp->Unadvise(ca), S_OK);
    // A cookie is spent once Unadvise has succeeded. Zero and a number that was never issued get
    // the same answer.
    EXPECT_EQ(cp->Unadvise(ca), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(1000), CONNECT_E_NOCONNECTION);
    src->events.Fire(DISPID_Changed, {Variant(LONG(2))});
    EXPECT_EQ(a, std::vector<LONG>{1});
    EXPECT_EQ(b, (std::vector<LONG>{1, 2}));

    // The hole left by the first sink is taken by the next one.
    std::vector<LONG> c;
    auto sc = Recorder(c);
    DWORD cc = 0;
    ASSERT_EQ(cp->Advise(sc.Get(), &cc), S_OK);
    // The new connection also gets the old cookie back, so a client must forget its cookie after
    // Unadvise: kept and used again, it would name somebody else's connection.
    EXPECT_EQ(cc, ca);

    ComPtr<IEnumConnections> en;
    ASSERT_EQ(cp->EnumConnections(&en), S_OK);
    CONNECTDATA cd[3]{};
    ULONG fetched = 0;
    // Three are asked for and two are connected, hence S_FALSE with a count of 2. They come in
    // slot order, the refilled first slot before the second.
    EXPECT_EQ(en->Next(3, cd, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(cd[0].dwCookie, cc);
    EXPECT_TRUE(com::IsSameObject(cd[0].pUnk, sc.Get()));
    EXPECT_EQ(cd[1].dwCookie, cb);
    // Next hands over a reference with each entry, and the caller has to give it back.
    for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();

    EXPECT_EQ(cp->Advise(nullptr, &cc), E_POINTER);
    auto wrongKind = EventSink::Create(IWidget::iid, true);
    EXPECT_EQ(cp->Advise(wrongKind.Get(), &cc), CONNECT_E_CANNOTCONNECT);
}

TEST(ConnectionPoints, UnadviseAndAdviseDuringAFiring) {
    auto src = MakeSource();
    std::vector<LONG> seen1, seen2, seen3;
    DWORD c1 = 0, c2 = 0, c3 = 0;
    auto s2 = Recorder(seen2);
    auto s3 = Recorder(seen3);
    auto s1 = EventSink::Create(DWidgetEvents::iid, true);
    // The first sink removes the second and adds a third while the event is being delivered.
    s1->On(DISPID_Changed, [&](DISPPARAMS& p) {
        seen1.push_back(p.rgvarg[0].lVal);
        // The cookie doubles as a once-only flag: it is zeroed below, so the second firing neither
        // removes nor adds anything.
        if (c2) {
            src->events.Unadvise(c2);
            c2 = 0;
            src->events.Advise(s3.Get(), &c3);
        }
        return S_OK;
    });
    // The order of these two calls matters: the first sink must be called before the second to be
    // able to remove it in time.
    ASSERT_EQ(src->events.Advise(s1.Get(), &c1), S_OK);
    ASSERT_EQ(src->events.Advise(s2.Get(), &c2), S_OK);
    src->events.Fire(DISPID_Changed, {Variant(LONG(5))});
    EXPECT_EQ(seen1, std::vector<LONG>{5});
    EXPECT_TRUE(seen2.empty()) << "removed before its turn";
    EXPECT_TRUE(seen3.empty()) << "added during the firing";
    src->events.Fire(DISPID_Changed, {Variant(LONG(6))});
    EXPECT_EQ(seen3, std::vector<LONG>{6});
}

TEST(ConnectionPoints, ArgumentsReachTheSinkInReverseOrder) {
    auto src = MakeSource();
    auto sink = EventSink::Create(DWidgetEvents::iid, true);
    std::vector<double> got;
    sink->On(7, [&](DISPPARAMS& p) {
        for (UINT i = 0; i < p.cArgs; ++i) got.push_back(p.rgvarg[i].dblVal);
        return S_OK;
    });
    DWORD c = 0;
    ASSERT_EQ(src->events.Advise(sink.Get(), &c), S_OK);
    src->events.Fire(7, {Variant(1.0), Variant(2.0)});
    // Fired as 1.0, 2.0, the arguments lie in rgvarg as 2.0, 1.0.
    EXPECT_EQ(got, (std::vector<double>{2.0, 1.0}));
    EXPECT_EQ(src->events.Fire(99), S_OK) << "a sink without a handler answers S_OK";
}

TEST(ConnectionPoints, ServerObjectRaisesThroughItsContainer) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        ComPtr<IWidget> w;
        ASSERT_EQ(com::CreateInstance(CLSID_Widget, &w), S_OK);
        std::vector<LONG> seen;
        auto sink = Recorder(seen);
        DWORD cookie = 0;
        ASSERT_EQ(com::ConnectSink(w.Get(), sink.Get(), DWidgetEvents::iid, &cookie), S_OK);
        w->Fire(11);
        // The interface id is needed along with the cookie, since a cookie has a meaning only
        // within one connection point.
        ASSERT_EQ(com::DisconnectSink(w.Get(), DWidgetEvents::iid, cookie), S_OK);
        w->Fire(12);
        EXPECT_EQ(seen, std::vector<LONG>{11});
    }
    // The inner block has ended by now, so the widget and the sink are released before COM is shut
    // down.
    CoUninitialize();
}
