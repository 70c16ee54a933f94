// The handheld reader end to end with the real driver: its built-in simulator, and the handheld
// peer on a pseudo-terminal, reached through the driver's own port mapping (COM port to the
// peer's terminal) with the text Cablecart passes, unchanged. The registry is the test
// program's own, with the servers of a transfer (the unit converter of the text and XML
// editors too) and the real driver and link components.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "handheld_support.h"
#include "peer_support.h"
#include "stored_fiber.h"
#include "system/sync.h"
#include "time_limit.h"
#include "xml_support.h"

using com::ComPtr;
using handheldtest::ExpectFiberTest;
using handheldtest::FiberTests;
using handheldtest::Text;
using pdtest::Bytes;
using pdtest::PutFloat;
using pdtest::PutList;
using pdtest::PutText;
using pdtest::PutWord;

namespace {

// Drives a whole transfer and checks what comes out at the far end. Expected builds the fibre
// tests the driver must hand out, FiberReply and StoredRules turn those same values into the
// peer's scripted answers, and ConnectingReader connects and waits for the completion event. The
// tests then read cables through the reader, convert them with real editors and compare the
// written files with the values they started from. Reply and expectation share one source, so a
// change to Expected moves both sides together. The environment is registered during static
// initialization, before the tests run.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new handheldtest::RegistryEnvironment(
        {EVENTLOG_SERVER_PATH, REGISTRYFILE_SERVER_PATH, TALLYWORKS_SERVER_PATH, FORMATWORKS_LIBRARY,
         LINKS_SERVER_PATH, PROBEDRIVE_SERVER_PATH, UNITCONVERTER_SERVER_PATH}));

// A reader with a sink that records its events, and the wait for ConnectionCompleted.
struct ConnectingReader {
    // The callback captures its own copy of the shared pointer, not `this`, so a late call on the
    // driver's worker still finds a live event after this struct is destroyed.
    ConnectingReader() {
        reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
        sinks.Connect(reader.Get(), true, [connected = connected] { connected->Set(); });
    }
    // Waits up to 20 seconds. A timeout is recorded as a failure but does not stop here: the
    // deliveries so far are returned, so callers must assert the count before they index the
    // result.
    std::vector<fwtest::Delivery> WaitForConnection() {
        EXPECT_EQ(sys::Wait(*connected, 20000), sys::WaitResult::Signaled);
        return sinks.Deliveries();
    }
    ComPtr<IVuraza640> reader;
    // Set on the driver's worker, which may still be in it when the reader is gone.
    std::shared_ptr<sys::Event> connected = std::make_shared<sys::Event>(sys::Event::Mode::Manual);
    // Declared last, so it is destroyed first, before the event and the reader it is connected to.
    fwtest::Sinks sinks;
};

TEST(HandheldEndToEnd, TheSimulatorConnectsOnTheDriversThread) {
    WithinTimeLimit([] {
        fwtest::Com com;
        ConnectingReader client;
        // S_OK here says only that the attempt was started; its outcome arrives later as the value
        // of the ConnectionCompleted event.
        ASSERT_EQ(client.reader->Connect(com::Bstr(u"SIMULATOR")), S_OK);
        const auto got = client.WaitForConnection();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event, DISPID_ConnectionCompleted);
        EXPECT_EQ(got[0].value, S_OK);
        EXPECT_NE(got[0].thread, std::this_thread::get_id()) << "raised on the driver's thread";
        // Leaves a duplicate event time to arrive. Without the pause, a second one raised just
        // after the first would go unnoticed by the count below.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(client.sinks.Deliveries().size(), 1u) << "exactly one";
        // The client is still in scope and would keep the server busy, so its reference is dropped
        // before the idle check.
        client.reader.Reset();
        EXPECT_TRUE(fwtest::ServerIdle());
    });
}

// What the handheld stores, as the driver will hand it out: 32-bit floats widened, 16-bit words
// widened with their sign.
double F(double v) { return static_cast<double>(static_cast<float>(v)); }

// The order is that of SYSTEMTIME's fields, with the day of week before the day of month. 1 March
// 2010 was a Monday, which is 1 there. The same seven words go out in the cable and fibre replies.
constexpr std::uint16_t kDate[7] = {2010, 3, 1, 1, 15, 10, 30};   // year, month, day of week, day, h, m, s

// Converts the date the peer sends into the form the driver hands out: days since 30 December 1899
// with the time as a fraction, here about 40238.632 for 15:10:30. The milliseconds stay zero
// because the handheld's seven words have none.
DATE ExpectedDate() {
    SYSTEMTIME st{};
    st.wYear = kDate[0];
    st.wMonth = kDate[1];
    st.wDayOfWeek = kDate[2];
    st.wDay = kDate[3];
    st.wHour = kDate[4];
    st.wMinute = kDate[5];
    st.wSecond = kDate[6];
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&st, &date));
    return date;
}

// Builds a fibre test as it must look after the trip over the line. Each value sent as a float is
// narrowed here first, so later comparisons can be exact instead of allowing a tolerance.
fakedriver::Fiber Expected(LONG key, const std::u16string& id, LONG testType, int seed) {
    fakedriver::Fiber f = handheldtest::StoredFiber(key, id, testType, seed);
    f.date = ExpectedDate();
    for (double* v : {&f.temperatureA, &f.temperatureB, &f.groupDelayMean, &f.deltaTimer, &f.delayRef}) *v = F(*v);
    for (double& v : f.il) v = F(v);
    for (double& v : f.orl) v = F(v);
    for (double& v : f.power) v = F(v);
    f.il[3] = f.il[4];   // the handheld's reference is never below its minimum power
    // Only a Bisweep test carries wavelength records. Eight are appended, and the last argument
    // alternates: the conditional binds more loosely than the bitwise or, so odd k gives 2 and
    // even k gives 4 | 8, which is 12.
    if (testType == ETYPE_BISWEEP_TEST)
        for (int k = 0; k < 8; ++k) {
            fakedriver::Wavelength w = handheldtest::WavelengthRecord(k, 2 | 4 | 8, (k % 2) ? 2 : 4 | 8);
            // Scaled in double and narrowed afterwards. Narrowing first and scaling second would
            // give a double that is no float's value, and the reply could not carry it exactly.
            for (double& v : w.r8) v = F(v * 1e-9);
            f.wavelengths.push_back(w);
        }
    return f;
}

// The handheld's reply to FB A7 for a fibre, from what the driver must hand out of it.
Bytes FiberReply(const fakedriver::Fiber& f) {
    pdtest::StoredFiber s;
    // The cast keeps the low 16 bits, so a key widened with its sign returns to its form on the
    // line: -28671 goes out as 0x9001.
    s.cableKey = static_cast<std::uint16_t>(f.cableKey);
    s.id = com::Utf16ToUtf8(f.id);
    std::copy(std::begin(kDate), std::end(kDate), s.date.begin());
    s.fiberType = static_cast<std::uint16_t>(f.fiberType);
    s.requested = static_cast<std::uint16_t>(f.requestedTest);
    s.reference = static_cast<std::uint16_t>(f.referenceType);
    s.testType = static_cast<std::uint16_t>(f.testType);
    // These casts lose nothing, because Expected has already rounded the values to floats.
    s.floats = {static_cast<float>(f.temperatureA), static_cast<float>(f.temperatureB),
                static_cast<float>(f.groupDelayMean), static_cast<float>(f.deltaTimer), static_cast<float>(f.delayRef)};
    s.version = static_cast<std::uint16_t>(f.version);
    s.burst = static_cast<std::uint16_t>(f.burstPerFrame);
    s.cycles = static_cast<std::uint16_t>(f.cyclesPerFrame);
    // Appends to the body in the order given, so each list below is the layout on the line and its
    // order must not be changed for tidiness.
    const auto floats = [&](std::initializer_list<double> values) {
        for (double v : values) PutFloat(s.body, static_cast<float>(v));
    };
    switch (f.testType) {
        case ETYPE_BISWEEP_TEST:
            // Each record is written whole, its floats and then its words, before the next one
            // starts.
            for (const fakedriver::Wavelength& w : f.wavelengths) {
                for (double v : w.r8) PutFloat(s.body, static_cast<float>(v));
                for (LONG v : w.i4) PutWord(s.body, static_cast<std::uint16_t>(v));
            }
            break;
        case ETYPE_IL_TEST:   // display first, then source
            floats({f.il[1], f.il[0], f.il[2], f.il[3], f.il[4], f.il[5]});
            PutWord(s.body, static_cast<std::uint16_t>(f.ilResolution));
            break;
        // Unlike the loss and power layouts, this one ends after its six floats, with no
        // resolution word.
        case ETYPE_ORL_TEST:
            floats({f.orl[1], f.orl[0], f.orl[2], f.orl[3], f.orl[4], f.orl[5]});
            break;
        case ETYPE_POWER_TEST:
            floats({f.power[1], f.power[0], f.power[2], f.power[3], f.power[4]});
            PutWord(s.body, static_cast<std::uint16_t>(f.powerResolution));
            break;
        // Other types, such as the side-by-side reference in the transfer test, add nothing to the
        // body: their reply is the common fields alone.
        default:
            break;
    }
    return pdtest::FiberReply(s);
}

Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes b;
    for (auto w : words) PutWord(b, w);
    return b;
}

// The key is the unsigned word on the line, while a Fiber holds the signed, widened form. A cable
// and its fibres match only once the fibre's key is cast back to 16 bits.
struct PeerCable {
    std::uint16_t key;
    std::string id;
};

// The handheld's rules for its stored cables and fibres: counts, status blocks, the short and
// full cable records, the fibres and the serial number.
std::vector<std::string> StoredRules(const std::vector<PeerCable>& cables, const std::vector<fakedriver::Fiber>& fibres) {
    std::vector<std::string> rules;
    rules.push_back(pdtest::Rule({0xFB, 0xAF}, Words({static_cast<std::uint16_t>(cables.size())})));
    rules.push_back(pdtest::Rule({0xFB, 0xAE}, Words({static_cast<std::uint16_t>(fibres.size())})));
    Bytes cableStatus, fibreStatus;
    // Both blocks have 128 slots of two words, and unused slots are written too. With two cables,
    // slots 0 and 1 hold 0x06 and their keys, and the other 126 hold 0x01 and 0. A fixture must
    // therefore stay within 128 cables and 128 fibres: the counts above would report more, but the
    // blocks have no slot for them.
    for (std::size_t i = 0; i < 128; ++i) {
        PutWord(cableStatus, i < cables.size() ? 0x06 : 0x01);
        PutWord(cableStatus, i < cables.size() ? cables[i].key : 0);
        PutWord(fibreStatus, i < fibres.size() ? 0x06 : 0x01);
        PutWord(fibreStatus, i < fibres.size() ? static_cast<std::uint16_t>(fibres[i].cableKey) : 0);
    }
    Bytes list;
    PutList(list, cableStatus);
    rules.push_back(pdtest::Rule({0xFB, 0xAC}, list, {}, true));
    // The buffer is reused; without this the fibre reply would begin with the cable block.
    list.clear();
    PutList(list, fibreStatus);
    rules.push_back(pdtest::Rule({0xFB, 0xAD}, list, {}, true));
    for (std::size_t i = 0; i < cables.size(); ++i) {
        // Records are requested by position in the list, not by key: cable 0x9001 is index 1 in
        // the transfer test.
        const auto index = static_cast<std::uint8_t>(i);
        Bytes min = Words({0, 1, 0, cables[i].key});
        PutText(min, cables[i].id);
        rules.push_back(pdtest::Rule({0xFB, 0xA2, index, 0}, min));
        // The full record opens with the same words and identifier as the short one, then adds two
        // words, the date and two more texts.
        Bytes full = Words({0, 1, 0, cables[i].key});
        PutText(full, cables[i].id);
        for (std::uint16_t w : std::initializer_list<std::uint16_t>{3, 4, kDate[0], kDate[1], kDate[2], kDate[3],
                                                                   kDate[4], kDate[5], kDate[6]})
            PutWord(full, w);
        PutText(full, "HLT-640B");
        // Derived from the cable's identifier so that each cable has its own value; the transfer
        // test expects it back as serial number B.
        PutText(full, "B-" + cables[i].id);
        rules.push_back(pdtest::Rule({0xFB, 0xA1, index, 0}, full));
    }
    // A fibre's index is its position in the whole list, across cables; the cable it belongs to is
    // known only from the key inside the reply.
    for (std::size_t j = 0; j < fibres.size(); ++j)
        rules.push_back(pdtest::Rule({0xFB, 0xA7, static_cast<std::uint8_t>(j), 0}, FiberReply(fibres[j])));
    return rules;
}

// Two cables with five fibre tests are read from the peer, written to results files and read back.
// The second key has its top bit set, which shows that a key survives sign widening in the cable
// list, in the fibre replies and as a file name.
TEST(HandheldEndToEnd, ATransferOverTheSerialLineFromTheHandheldPeer) {
    WithinTimeLimit(
        [] {
            fwtest::Com com;
            fwtest::TempFolder folder;
            const std::vector<PeerCable> cables = {{7, "NORTH-01"}, {0x9001, "SOUTH-02"}};
            const LONG south = handheldtest::Widened(0x9001);
            // The cables' fibres are interleaved on purpose: positions 0, 2 and 3 belong to cable
            // 7, and 1 and 4 to the other, so the reader has to sort them by key. Cable 7 has two
            // tests named F1, and the second must come out as "F1 (1)".
            const std::vector<fakedriver::Fiber> fibres = {
                Expected(7, u"F1", ETYPE_BISWEEP_TEST, 1), Expected(south, u"S1", ETYPE_IL_TEST, 2),
                Expected(7, u"F1", ETYPE_ORL_TEST, 3), Expected(7, u"F4", ETYPE_POWER_TEST, 4),
                Expected(south, u"R", ETYPE_RefSideBySide_Test, 5)};
            auto rules = pdtest::ConnectionRules();
            for (auto& r : StoredRules(cables, fibres)) rules.push_back(r);
            // Created before the client, and so destroyed after it: the peer outlives the reader
            // that talks to it.
            pdtest::Handheld handheld(pdtest::Scenario(115200, rules), 221);

            ConnectingReader client;
            // The text Cablecart builds, passed to the driver unchanged.
            ASSERT_EQ(client.reader->Connect(com::Bstr(handheld.InitText(115200))), S_OK);
            const auto connection = client.WaitForConnection();
            ASSERT_EQ(connection.size(), 1u);
            ASSERT_EQ(connection[0].value, S_OK);
            EXPECT_NE(connection[0].thread, std::this_thread::get_id());

            LONG count = 0;
            ASSERT_EQ(client.reader->ReadInfo(&count), S_OK);
            EXPECT_EQ(count, 2);
            com::SafeArray keys, ids, numbers;
            ASSERT_EQ(client.reader->ReadCableInfo(&keys, &ids, &numbers), S_OK);

            ComPtr<IReader> asReader;
            // A second reference to the same reader, through its general interface. It has to be
            // released as well before the server can be idle.
            ASSERT_EQ(client.reader.As(asReader), S_OK);
            // `fibres` holds positions in the list above, and `names` the identifier expected for
            // each at the same place.
            const struct {
                LONG key;
                std::u16string id;
                std::vector<std::size_t> fibres;
                std::vector<std::u16string> names;
            } expected[] = {{7, u"NORTH-01", {0, 2, 3}, {u"F1", u"F1 (1)", u"F4"}}, {south, u"SOUTH-02", {1, 4}, {u"S1", u"R"}}};
            for (std::size_t c = 0; c < std::size(expected); ++c) {
                SCOPED_TRACE(com::Utf16ToUtf8(expected[c].id));
                LONG key = 0, number = 0;
                const LONG at = static_cast<LONG>(c);
                ASSERT_EQ(SafeArrayGetElement(keys.Get(), &at, &key), S_OK);
                ASSERT_EQ(SafeArrayGetElement(numbers.Get(), &at, &number), S_OK);
                EXPECT_EQ(key, expected[c].key);
                EXPECT_EQ(number, static_cast<LONG>(expected[c].fibres.size()));

                // For this reader the file name is the cable's key in decimal, sign included,
                // rather than a path: "7" for the first cable.
                ASSERT_EQ(asReader->put_FileName(com::Bstr::FromUtf8(std::to_string(key))), S_OK);
                ComPtr<ICable> cable;
                ASSERT_EQ(asReader->Read(&cable), S_OK);
                ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_Editor7740);
                ASSERT_EQ(editor->put_Directory(com::Bstr::FromUtf8(folder.Path() + "/")), S_OK);
                ASSERT_EQ(editor->put_FileName(com::Bstr(u"cable.olts")), S_OK);
                ASSERT_EQ(asReader->put_DataCable(cable.Get()), S_OK);
                ASSERT_EQ(asReader->put_Editor(editor.Get()), S_OK);
                // FALSE converts synchronously, so the file is complete when the call returns and
                // can be opened at once.
                ASSERT_EQ(asReader->Convert(FALSE), S_OK);

                // A separate reader opens the written file, so the checks below see what was
                // stored and not the cable still in memory. Both cables use the same file name, so
                // each must be read back before the next pass overwrites it.
                ComPtr<IReader> fileReader = fwtest::Create<IReader>(CLSID_Reader7740);
                ASSERT_EQ(fileReader->put_FileName(folder.File("cable.olts")), S_OK);
                ComPtr<ICable> back;
                ASSERT_EQ(fileReader->Read(&back), S_OK);
                const auto tests = FiberTests(back.Get());
                // Must stop on a mismatch, because the loop below indexes the expected positions
                // and names by the number of tests found.
                ASSERT_EQ(tests.size(), expected[c].fibres.size());
                for (std::size_t f = 0; f < tests.size(); ++f)
                    ExpectFiberTest(tests[f].Get(), fibres[expected[c].fibres[f]], expected[c].names[f]);
                ComPtr<IJobInformation> job;
                ASSERT_EQ(back->get_JobInformation(&job), S_OK);
                EXPECT_EQ(Text(&IJobInformation::get_SerialNumberA, job.Get()), u"HH-0042") << "the handheld's own";
                EXPECT_EQ(Text(&IJobInformation::get_SerialNumberB, job.Get()), u"B-" + expected[c].id);
                DATE date = 0;
                // The comma runs the getter first and then yields the date it filled in. If the
                // getter left it alone, the 0 set above would fail the comparison.
                EXPECT_EQ((job->get_TestDate(&date), date), ExpectedDate());
                ComPtr<ICableInformation> info;
                ASSERT_EQ(back->get_CableInformation(&info), S_OK);
                EXPECT_EQ(Text(&ICableInformation::get_CableId, info.Get()), expected[c].id);
            }
            client.reader.Reset();
            asReader.Reset();
            EXPECT_TRUE(fwtest::ServerIdle());
            EXPECT_TRUE(handheld.peer.WaitFor([](const std::string& e) { return peer::PeerProcess::IsEvent(e, "closed"); }))
                << "the reader's release closed the line";
        },
        std::chrono::seconds(90));
}


// The (fibre, "Wavelength (nm)") pairs of a text export's result tables: the first two fields of
// each row whose first field is one of `ids`.
std::set<std::pair<std::string, std::string>> WavelengthFields(const std::string& text, char separator,
                                                               const std::set<std::string>& ids) {
    // A set, so repeated rows for the same fibre and wavelength count once and the order of the
    // tables does not matter.
    std::set<std::pair<std::string, std::string>> pairs;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes only the line feed; the carriage return of a CRLF ending would otherwise
        // stay in the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find(separator);
        // Skips titles, headings and blank lines, whose first field is not a known identifier.
        if (first == std::string::npos || !ids.count(line.substr(0, first))) continue;
        const std::size_t second = line.find(separator, first + 1);
        // In a tab-separated row starting "I850", "850", the separators are at 4 and 8, so three
        // characters are taken from position 5. With no second separator the length is huge and
        // substr stops at the end of the line.
        pairs.emplace(line.substr(0, first), line.substr(first + 1, second - first - 1));
    }
    return pairs;
}

// The handheld keeps wavelengths as 32-bit floats of metres, and four of its usual ones lie just
// below their nanometre (1550 nm is 1549.99998 nm): a transfer writes each as its own whole
// nanometre in every output type, and the results file keeps the float's value.
TEST(HandheldEndToEnd, TheHandheldsFloatWavelengthsAreWrittenAsTheirNanometresInEveryOutput) {
    WithinTimeLimit(
        [] {
            fwtest::Com com;
            fwtest::TempFolder folder;
            const LONG kNm[] = {850, 1300, 1310, 1490, 1550, 1625, 1650};
            const auto metres = [](LONG nm) { return F(nm * 1e-9); };
            // Per wavelength an insertion-loss, an ORL and a power test; one Bisweep test with a
            // record at each wavelength (directions alternating).
            std::vector<fakedriver::Fiber> fibres;
            // Seven wavelengths with four tests each give 28 expected pairs, such as ("O1550",
            // "1550") and ("B", "1550").
            std::set<std::pair<std::string, std::string>> rows;   // (fibre, wavelength text)
            std::set<std::string> ids{"B"};
            int seed = 1;
            for (LONG nm : kNm) {
                const std::string n = std::to_string(nm);
                fakedriver::Fiber il = Expected(7, com::Utf8ToUtf16("I" + n), ETYPE_IL_TEST, seed++);
                // Source and display wavelength are set alike, so the swapped order in the reply
                // has no effect on this test.
                il.il[0] = il.il[1] = metres(nm);
                fakedriver::Fiber orl = Expected(7, com::Utf8ToUtf16("O" + n), ETYPE_ORL_TEST, seed++);
                orl.orl[0] = orl.orl[1] = metres(nm);
                fakedriver::Fiber power = Expected(7, com::Utf8ToUtf16("P" + n), ETYPE_POWER_TEST, seed++);
                power.power[0] = power.power[1] = metres(nm);
                for (const fakedriver::Fiber* f : {&il, &orl, &power}) fibres.push_back(*f);
                for (const char* kind : {"I", "O", "P"}) {
                    ids.insert(kind + n);
                    rows.emplace(kind + n, n);
                }
                rows.emplace("B", n);
            }
            fakedriver::Fiber bisweep = Expected(7, u"B", ETYPE_BISWEEP_TEST, seed);
            // Expected makes eight records; this cuts them to one per wavelength in the list.
            bisweep.wavelengths.resize(std::size(kNm));
            for (std::size_t k = 0; k < std::size(kNm); ++k)
                bisweep.wavelengths[k].r8[0] = bisweep.wavelengths[k].r8[1] = metres(kNm[k]);
            fibres.push_back(bisweep);

            auto rules = pdtest::ConnectionRules();
            for (auto& r : StoredRules({{7, "WAVES"}}, fibres)) rules.push_back(r);
            pdtest::Handheld handheld(pdtest::Scenario(115200, rules), 221);
            ConnectingReader client;
            ASSERT_EQ(client.reader->Connect(com::Bstr(handheld.InitText(115200))), S_OK);
            const auto connection = client.WaitForConnection();
            ASSERT_EQ(connection.size(), 1u);
            ASSERT_EQ(connection[0].value, S_OK);
            LONG count = 0;
            ASSERT_EQ(client.reader->ReadInfo(&count), S_OK);
            com::SafeArray keys, names, numbers;
            ASSERT_EQ(client.reader->ReadCableInfo(&keys, &names, &numbers), S_OK);
            ComPtr<IReader> asReader;
            ASSERT_EQ(client.reader.As(asReader), S_OK);
            ASSERT_EQ(asReader->put_FileName(com::Bstr(u"7")), S_OK);
            ComPtr<ICable> cable;
            ASSERT_EQ(asReader->Read(&cable), S_OK);
            // The transfer hands on the floats' values, not the nanometres they stand for.
            const auto displays = [](ICable* c) {
                // A multiset compares without regard to order but still counts repeats, so a lost
                // or doubled record shows.
                std::multiset<double> values;
                for (const auto& test : FiberTests(c)) {
                    const auto result = fwtest::As<IResult>(test);
                    LONG records = 0;
                    EXPECT_EQ(test->get_ResultCount(&records), S_OK);
                    for (LONG k = 0; k < records; ++k) {
                        double w = 0;
                        EXPECT_EQ(result->get_DisplayWavelength(k, &w), S_OK);
                        values.insert(w);
                    }
                }
                return values;
            };
            // Each wavelength is stored four times: in its loss, ORL and power tests and in one
            // Bisweep record.
            std::multiset<double> stored;
            for (int copies = 0; copies < 4; ++copies)
                for (LONG nm : kNm) stored.insert(metres(nm));
            ASSERT_EQ(displays(cable.Get()), stored);
            // Guards the test's own premise: if these floats were not below their nanometre, an
            // export that truncates, giving 1549 for 1550, would pass unnoticed.
            for (LONG nm : {850, 1550, 1625, 1650}) ASSERT_LT(metres(nm) * 1e9, nm) << "the float lies below its nanometre";

            // A failed ASSERT leaves only this lambda, not the test, so the checks after a failed
            // conversion still run and may fail as a consequence.
            const auto convert = [&](const ComPtr<IEditor>& editor, const char* name) {
                ASSERT_EQ(editor->put_Directory(com::Bstr::FromUtf8(folder.Path() + "/")), S_OK);
                ASSERT_EQ(editor->put_FileName(com::Bstr::FromUtf8(name)), S_OK);
                ASSERT_EQ(asReader->put_DataCable(cable.Get()), S_OK);
                ASSERT_EQ(asReader->put_Editor(editor.Get()), S_OK);
                ASSERT_EQ(asReader->Convert(FALSE), S_OK) << name;
            };
            // Text (tabs) and CSV, as Cablecart makes their editors.
            convert(fwtest::Create<IEditor>(CLSID_EditorAscii), "cable.txt");
            ComPtr<IEditor> csv = fwtest::Create<IEditor>(CLSID_EditorAscii);
            // The separator has to be set before the conversion; the editor for cable.txt keeps
            // its default, a tab.
            ASSERT_EQ(fwtest::As<IEditorAscii>(csv)->put_Separator(com::Bstr(u",")), S_OK);
            convert(csv, "cable.csv");
            EXPECT_EQ(WavelengthFields(xmltest::ReadFile(folder.Path() + "/cable.txt"), '\t', ids), rows) << "text";
            EXPECT_EQ(WavelengthFields(xmltest::ReadFile(folder.Path() + "/cable.csv"), ',', ids), rows) << "CSV";

            convert(fwtest::Create<IEditor>(CLSID_EditorXml), "cable.xml");
            const xmltest::Parsed xml(xmltest::ReadFile(folder.Path() + "/cable.xml"));
            const std::string data = "/QuorvelReport/Reports/ReportDef/TestData";
            std::set<std::pair<std::string, std::string>> inXml;
            for (const char* section : {"InsertionLossSection/InsertionLoss", "OrlSection/Orl", "PowerSection/Power"}) {
                // Identifiers and wavelengths come from two separate queries and are paired by
                // position. That holds only while each test in these sections has exactly one of
                // both, which the size check guards.
                const auto fibreIds = xml.Select(data + "/" + section + "/FiberID");
                const auto nms = xml.Select(data + "/" + section + "/*/Wavelength");
                ASSERT_EQ(fibreIds.size(), nms.size()) << section;
                for (std::size_t i = 0; i < nms.size(); ++i) inXml.emplace(fibreIds[i], nms[i]);
            }
            // The Bisweep test has many wavelengths under one identifier, so pairing by position
            // cannot work; the query selects the fibre instead.
            for (const std::string& nm : xml.Select(data + "/BisweepSection/Bisweep[FiberID='B']/BisweepResult/Wavelength"))
                inXml.emplace("B", nm);
            EXPECT_EQ(inXml, rows) << "XML";

            // The results file keeps the floats' values; read back, they are what was sent.
            convert(fwtest::Create<IEditor>(CLSID_Editor7740), "cable.olts");
            ComPtr<IReader> fileReader = fwtest::Create<IReader>(CLSID_Reader7740);
            ASSERT_EQ(fileReader->put_FileName(folder.File("cable.olts")), S_OK);
            ComPtr<ICable> back;
            ASSERT_EQ(fileReader->Read(&back), S_OK);
            // Exact equality of doubles: a file that stored the rounded nanometre, 1550e-9 instead
            // of the float just below it, would fail here.
            EXPECT_EQ(displays(back.Get()), stored);

            client.reader.Reset();
            asReader.Reset();
            fileReader.Reset();
            // This editor was kept in a variable to set its separator, so it needs its own
            // release; the other editors were temporaries.
            csv.Reset();
            EXPECT_TRUE(fwtest::ServerIdle());
        },
        std::chrono::seconds(90));
}

}  // namespace
