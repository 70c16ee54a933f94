// The driver object's faces and its method frames: what a member returns and the error
// information it leaves, whatever interface it belongs to.
#include <gtest/gtest.h>

#include "driver_support.h"

using namespace pdtest;

namespace {

// The test below walks this table, so a face added to the driver is checked for identity only once
// its identifier stands here. IUnknown is left out because it is what each face is compared
// through.
const IID* const kFaces[] = {
    &IID_IProbedrive,        &ISupportErrorInfo::iid,      &IConnectionPointContainer::iid,  &IID_IModuleIdentity,
    &IID_IBisweep7740,       &IID_ISource7740,             &IID_IOrl7740,                    &IID_IPowerMeter7740,
    &IID_IVfl7740,           &IID_ITalkSet7740,            &IID_IEngineering,                &IID_ILaserEngineering,
    &IID_IBatteryEngineering, &IID_IDirectCurrentEngineering, &IID_IConfigurationEngineering, &IID_ITimeEngineering,
    &IID_IIorEngineering,    &IID_IPortEngineering,        &IID_IProbeEngineering,           &IID_IDisplayEngineering,
    &IID_IResults,           &IID_IProbedriveRS,
};

// The source expected in error information when the failure brought none of its own; it is
// compared as a whole string, version suffix included.
const std::u16string kProgId = u"Quorvel.Probedrive.Probedrive.1";

// The driver made as clients make it: by class identifier, plain and inside an aggregate.
TEST(DriverObject, AnswersItsTwentyTwoFacesWithOneIdentityPlainAndAggregated) {
    // Declared first so that it outlives the interface pointers below: locals are destroyed in
    // reverse order.
    Mta mta;
    com::ComPtr<IUnknown> plain;
    ASSERT_EQ(CoCreateInstance(CLSID_Probedrive, nullptr, CLSCTX_ALL, IUnknown::iid, plain.ReleaseAndGetVoidAddress()),
              S_OK);
    com::ComPtr<IProbedrive> main;
    ASSERT_EQ(plain.As(main), S_OK);
    // COM compares objects by their IUnknown pointer. The cast changes only the type, so this
    // holds only if the driver hands out its IProbedrive pointer when asked for IUnknown.
    EXPECT_EQ(static_cast<IUnknown*>(main.Get()), plain.Get()) << "IProbedrive is the identity";
    for (const IID* iid : kFaces) {
        com::ComPtr<IUnknown> face;
        // Each face is asked for IUnknown again and must lead back to the same pointer. A face
        // with an identity of its own would look like another object to clients.
        ASSERT_EQ(plain->QueryInterface(*iid, face.ReleaseAndGetVoidAddress()), S_OK) << com::GuidToString(*iid);
        com::ComPtr<IUnknown> back;
        ASSERT_EQ(face.As(back), S_OK);
        EXPECT_EQ(back.Get(), plain.Get());
    }
    com::ComPtr<IUnknown> none;
    // The driver has no IDispatch face, so clients must bind to its interfaces and cannot call
    // members by name.
    EXPECT_EQ(plain->QueryInterface(IDispatch::iid, none.ReleaseAndGetVoidAddress()), E_NOINTERFACE);

    // An outer object that keeps the driver's own IUnknown and hands out its faces.
    struct Outer final : IUnknown {
        // The count starts at one for the raw pointer `outer`, which the Release at the end of the
        // test gives up.
        std::atomic<LONG> refs{1};
        com::ComPtr<IUnknown> inner;
        // Only IUnknown is answered here, since the aggregate's identity must be the outer object.
        // Any other identifier goes to the driver's own IUnknown, which finds the face.
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            if (riid == IUnknown::iid) {
                *ppv = this;
                AddRef();
                return S_OK;
            }
            return inner->QueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return ++refs; }
        // The new count is kept in a local because no member may be read after `delete this`.
        // Deleting the object also destroys `inner`, which lets go of the driver.
        ULONG Release() override {
            const LONG n = --refs;
            if (n == 0) delete this;
            return n;
        }
    };
    auto* outer = new Outer;
    // COM lets an aggregated object be created only by asking for IUnknown. The pointer received
    // is the driver's private one, which doesn't forward to the outer object, so holding it in
    // `inner` makes no reference cycle.
    ASSERT_EQ(CoCreateInstance(CLSID_Probedrive, outer, CLSCTX_ALL, IUnknown::iid, outer->inner.ReleaseAndGetVoidAddress()),
              S_OK);
    com::ComPtr<IResults> results;
    ASSERT_EQ(outer->QueryInterface(IID_IResults, results.ReleaseAndGetVoidAddress()), S_OK);
    com::ComPtr<IUnknown> identity;
    ASSERT_EQ(results.As(identity), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer)) << "an aggregated face answers for the outer object";
    // Faces of an aggregate count on the outer object. With both pointers dropped its count is
    // back at one, and the Release below takes it to zero and deletes it.
    results = nullptr;
    identity = nullptr;
    outer->Release();
}

TEST(DriverObject, OnlyIProbedriveSupportsErrorInfo) {
    Mta mta;
    Driver driver;
    auto support = driver.As<ISupportErrorInfo>();
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProbedrive), S_OK);
    // S_FALSE is a success code too, so a check for mere success could not tell the answers apart.
    // The tests below fit this answer: errors the driver fills in name IID_IProbedrive, even when
    // the member called belongs to another face.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IResults), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IEngineering), S_FALSE);
}

// The driver is never initialised here, so the cases also fix the order of the checks:
// GetNumberOfCables with a null pointer gives E_POINTER, while with a valid one it gives
// E_UNEXPECTED, as the next test shows.
TEST(DriverFrame, ANullOutPointerIsEPointerWithoutErrorInformation) {
    Mta mta;
    Driver driver;
    const std::pair<const char*, std::function<HRESULT()>> cases[] = {
        {"get_InitializationMode", [&] { return driver.probedrive->get_InitializationMode(nullptr); }},
        {"get_ModuleRunningMode", [&] { return driver.probedrive->get_ModuleRunningMode(nullptr); }},
        {"GetName", [&] { return driver.As<IModuleIdentity>()->GetName(nullptr); }},
        {"GetState", [&] { return driver.As<IModuleIdentity>()->GetState(nullptr); }},
        {"GetNumberOfCables", [&] { return driver.As<IResults>()->GetNumberOfCables(nullptr); }},
        {"GetStatusOfFibers", [&] { return driver.As<IResults>()->GetStatusOfFibers(0, nullptr); }},
        {"GetFiberOrl", [&] {
             // Only the fifth of six pointers is null, so a member with several results must check
             // them all and not just the first.
             double d = 0;
             return driver.As<IResults>()->GetFiberOrl(&d, &d, &d, &d, nullptr, &d);
         }},
        {"get_DeviceSerialNumber", [&] { return driver.As<IConfigurationEngineering>()->get_DeviceSerialNumber(nullptr); }},
        {"get_DisplayBrightness", [&] { return driver.As<IDisplayEngineering>()->get_DisplayBrightness(nullptr); }},
    };
    for (const auto& [name, call] : cases) {
        // Clears the thread's error object, so that one left by an earlier call is not taken for
        // this case's.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(call(), E_POINTER) << name;
        EXPECT_FALSE(TakeErrorInfo().present) << name;
    }
}

TEST(DriverFrame, AMemberThatNeedsTheInstrumentBeforeInitializeIsUnexpected) {
    Mta mta;
    Driver driver;
    // A real target for the result, so that the call gets past the null check and fails for want
    // of the instrument.
    LONG count = 0;
    const std::pair<const char*, std::function<HRESULT()>> cases[] = {
        {"IResults::GetNumberOfCables", [&] { return driver.As<IResults>()->GetNumberOfCables(&count); }},
        {"IResults::ReadFiber", [&] { return driver.As<IResults>()->ReadFiber(0); }},
        {"IProbedriveRS::KeyboardKey", [&] { return driver.As<IProbedriveRS>()->KeyboardKey(kbd_eBUTTON_PROBE); }},
        {"IProbedriveRS::CancelWaitForReboot", [&] { return driver.As<IProbedriveRS>()->CancelWaitForReboot(0); }},
        {"IProbedrive::DoNulling", [&] { return driver.probedrive->DoNulling(); }},
        {"IEngineering::put_CommandSecurityLevel",
         [&] { return driver.As<IEngineering>()->put_CommandSecurityLevel(CalibrationSecurityLevel); }},
    };
    for (const auto& [name, call] : cases) {
        EXPECT_EQ(call(), E_UNEXPECTED) << name;
        const ErrorSeen error = TakeErrorInfo();
        ASSERT_TRUE(error.present) << name;
        EXPECT_EQ(error.guid, IID_IProbedrive) << name;
        EXPECT_EQ(error.source, kProgId) << name;
        // This is the system's text for E_UNEXPECTED; the driver adds no wording of its own.
        EXPECT_EQ(com::Utf16ToUtf8(error.description), "Catastrophic failure") << name;
    }
}

// Failures of the link as the member returns them: the HRESULT, with the link's own error
// information kept, completed, or made.
TEST(DriverFrame, ALinkFailureKeepsCompletesOrMakesItsErrorInformation) {
    Mta mta;
    auto module = std::make_shared<FakeModule>();
    Driver driver(module);
    // The link must be up first, or GetNumberOfCables would stop at E_UNEXPECTED and never reach
    // the fake module's reply.
    ASSERT_EQ(driver.InitializeAndWait(u"RS232:COM1,115200,Sync"), 2);
    auto results = driver.As<IResults>();

    // `reply` is what the link gives; the other fields are what the caller must see. The expected
    // GUID follows the source: a source given by the link goes with ILinkTransport, one filled in
    // by the driver with IID_IProbedrive. The short reply has GUID_NULL. An empty expected
    // description means that only the command's bytes are looked for in the text.
    const struct {
        const char* name;
        Reply reply;
        HRESULT hr;
        GUID guid;
        std::u16string source, description;
    } cases[] = {
        {"NoSystemTextGivesTheApplicationErrorText", {{}, probedrive::E_MODULE_ERROR},
         probedrive::E_MODULE_ERROR, IID_IProbedrive, kProgId, u"Application error.  Code: c5103000"},
        {"AGivenSourceAndDescriptionAreKept",
         {{}, LINK_E_CRC, u"SerialLink", u"A frame with a wrong check value arrived."},
         LINK_E_CRC, ILinkTransport::iid, u"SerialLink", u"A frame with a wrong check value arrived."},
        {"AnEmptySourceBecomesTheProgId", {{}, LINK_E_CRC, u"", u"Check value."},
         LINK_E_CRC, IID_IProbedrive, kProgId, u"Check value."},
        {"AnEmptyDescriptionBecomesTheSystemText", {{}, E_ACCESSDENIED, u"SerialLink", u""},
         E_ACCESSDENIED, ILinkTransport::iid, u"SerialLink", u"Access is denied."},
        {"AShortReplyIsAModuleErrorNamingTheCommand", {{0x05}}, probedrive::E_MODULE_ERROR, GUID_NULL,
         u"Probedrive", u""},
    };
    for (const auto& c : cases) {
        // FB AF is the command GetNumberOfCables sends. The handler refers to `c`, an element of
        // the array above, so it stays valid after the loop moves on.
        module->On({0xFB, 0xAF}, [&](const Bytes&) { return c.reply; });
        LONG count = 0;
        EXPECT_EQ(results->GetNumberOfCables(&count), c.hr) << c.name;
        const ErrorSeen error = TakeErrorInfo();
        ASSERT_TRUE(error.present) << c.name;
        EXPECT_EQ(error.guid, c.guid) << c.name;
        EXPECT_EQ(error.source, c.source) << c.name;
        if (!c.description.empty())
            EXPECT_EQ(error.description, c.description) << c.name;
        else
            EXPECT_NE(com::Utf16ToUtf8(error.description).find("FB AF"), std::string::npos)
                << c.name << ": " << com::Utf16ToUtf8(error.description);
    }
}

TEST(DriverFrame, UnsupportedMembersAnswerNotImplementedWithoutErrorInformation) {
    Mta mta;
    Driver driver;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(driver.probedrive->StartBisweep(), E_NOTIMPL);
    EXPECT_EQ(driver.As<IProbedriveRS>()->WorkingSpeed(1), E_NOTIMPL);
    // One check serves both calls above, as nothing between them clears the error information.
    EXPECT_FALSE(TakeErrorInfo().present);
    // Settings stored unchecked, no lock, nothing sent.
    auto rs = driver.As<IProbedriveRS>();
    EXPECT_EQ(rs->InitSpeed(7), S_OK);
    EXPECT_EQ(driver.State().InitSpeed, 7);
    EXPECT_EQ(rs->ComPort(12), S_OK);
    EXPECT_EQ(driver.State().ComPort, 12);
    EXPECT_EQ(rs->put_RemoteState(VARIANT_TRUE), S_OK);
    EXPECT_EQ(driver.probedrive->put_InitializationMode(static_cast<EInitializationMode>(9)), S_OK);
    // Starts at zero, so the 9 expected below can only come from the getter: a value outside the
    // modes used elsewhere is stored and read back as it is.
    EInitializationMode mode{};
    driver.probedrive->get_InitializationMode(&mode);
    EXPECT_EQ(mode, 9);
    // Starts at -1 so that the expected 0 proves the member wrote its result.
    LONG state = -1;
    driver.As<IModuleIdentity>()->GetState(&state);
    EXPECT_EQ(state, 0) << "no state before the first initialisation";
}

// The two families of members that answer by the initialisation mode, in each mode: the RS-232
// family sends nothing outside RS-232, the simulator family answers locally in Simulator.
TEST(ModeTests, EachFamilyAnswersByTheModeWithoutAnInstrument) {
    Mta mta;
    // A value the members would not give by themselves, which shows whether an out parameter was
    // written.
    constexpr double kUntouched = 12345.0;
    for (EInitializationMode mode : {ModuleOLTS, Simulator}) {
        // A new driver for each mode, never initialised: setting the mode alone must decide the
        // answers.
        Driver driver;
        driver.probedrive->put_InitializationMode(mode);
        const bool sim = mode == Simulator;
        SCOPED_TRACE(sim ? "Simulator" : "USB");
        auto battery = driver.As<IBatteryEngineering>();

        double a = kUntouched, b = kUntouched, c = kUntouched, d = kUntouched, e = kUntouched;
        // Succeeds in both modes without writing its results, so a caller can't tell from S_OK
        // that it got a reading.
        EXPECT_EQ(battery->GetBatteryCaracteristicCharge(1, &a, &b, &c, &d, &e), S_OK);
        EXPECT_EQ(a, kUntouched);
        // Starts as false so that the true expected in both modes must have been written by the
        // call.
        VARIANT_BOOL plugged = VARIANT_FALSE;
        EXPECT_EQ(battery->GetDCStatus(&plugged), S_OK);
        EXPECT_EQ(plugged, VARIANT_TRUE);
        EXPECT_EQ(battery->GetDCInfo(&a, &b), S_OK);
        if (sim) {
            EXPECT_TRUE(a >= 0.0 && a < 15.0 && b >= 0.0 && b < 15.0) << a << " " << b;
        } else {
            EXPECT_EQ(a, kUntouched);
        }
        INT s1 = -1, s2 = -1;
        EXPECT_EQ(battery->GetBatteryStatus(&s1, &s2), S_OK);
        // One comparison covers both modes: the simulator must give a status from 0 to 8, and
        // otherwise `s1` must stay out of that range, as its starting -1 does.
        EXPECT_EQ(s1 >= 0 && s1 <= 8, sim);

        double value = kUntouched;
        EXPECT_EQ(driver.As<IDisplayEngineering>()->get_DisplayBrightness(&value), sim ? S_OK : E_UNEXPECTED);
        if (sim) { EXPECT_EQ(value, -1.0); }
        LONG seconds = 0;
        EXPECT_EQ(driver.As<ITimeEngineering>()->get_SystemTimeOn(&seconds), sim ? S_OK : E_UNEXPECTED);
        if (sim) { EXPECT_EQ(seconds, 99); }
        com::Bstr label;
        EXPECT_EQ(driver.As<IIorEngineering>()->get_Label(1, &label), sim ? S_OK : E_UNEXPECTED);
        if (sim) { EXPECT_EQ(label.ToUtf8(), "Simulator"); }
        // Outside the simulator the reading needs the instrument, which no initialisation made.
        EXPECT_EQ(driver.As<IEngineering>()->get_ReadPower(1.55e-6, &value), sim ? S_OK : E_UNEXPECTED);
        // In the simulator `value` still held the brightness of -1.0, so a result from 0 to 0.0015
        // shows that the reading was written.
        if (sim) { EXPECT_TRUE(value >= 0.0 && value <= 0.0015); }

        // The port is still checked: no error information for a port of no fibre mode.
        auto port = driver.As<IPortEngineering>();
        INT type = 7;
        SetErrorInfo(0, nullptr);
        // The same code in both modes shows that the port is checked before the mode; otherwise
        // the non-simulator pass would give E_UNEXPECTED. The 7 in `type` must survive the
        // refusal.
        EXPECT_EQ(port->get_FiberType(Port_VFL, &type), probedrive::E_DATA_NOT_VALID);
        EXPECT_FALSE(TakeErrorInfo().present);
        EXPECT_EQ(type, 7);
        // This port passes the check, so now the mode decides the answer.
        EXPECT_EQ(port->get_FiberType(PortB_MultiMode, &type), sim ? S_OK : E_UNEXPECTED);
        if (sim) { EXPECT_EQ(type, 0); }
    }
    // Simulated pauses are the simulator's: a probe save waits 500 ms and sends nothing.
    Driver driver;
    // A driver of its own, so that the list of pauses holds only what SaveProbeInfo asks for.
    driver.probedrive->put_InitializationMode(Simulator);
    EXPECT_EQ(driver.As<IProbeEngineering>()->SaveProbeInfo(), S_OK);
    // The whole list is compared, so a second pause fails the test just as a different length
    // would.
    EXPECT_EQ(driver.pauses->Pauses(), (std::vector<std::uint32_t>{500}));
}

}  // namespace
