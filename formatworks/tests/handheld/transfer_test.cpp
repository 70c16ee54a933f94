// A whole transfer as Cablecart makes it: connect and wait for the connection, read the tables
// and the cable list, read each cable, convert it with Editor7740 (the cable given, and read
// by the conversion itself), and read the results file back: it holds what the handheld holds.
#include <gtest/gtest.h>

#include "handheld_support.h"
#include "system/sync.h"
#include "time_limit.h"

using com::ComPtr;
using namespace handheldtest;

namespace {

// The vectors names and fibres run in parallel: names[i] is the name expected for fibres[i], which
// differs from its stored id when that id is repeated within the cable.
struct StoredCable {
    LONG key;
    std::u16string id;
    std::vector<fakedriver::Fiber> fibres;
    std::vector<std::u16string> names;   // what the fibres are called in the cable
};

TEST(HandheldTransfer, TheResultsFileHoldsWhatTheHandheldHolds) {
    WithinTimeLimit([] {
        fwtest::Com com;
        fwtest::TempFolder folder;
        // The first cable has one fibre of each of five test types, the last of which must give no
        // result records. Its second F1 has to come back as "F1 (1)". The seeds 1 to 6 give each
        // fibre header values of its own, so two swapped fibres would show. The second key is
        // negative once widened, -28671.
        std::vector<StoredCable> stored = {
            {7, u"NORTH-01",
             {BisweepFiber(7, u"F1", 4, 1), StoredFiber(7, u"F1", ETYPE_IL_TEST, 2), StoredFiber(7, u"F3", ETYPE_ORL_TEST, 3),
              StoredFiber(7, u"F4", ETYPE_POWER_TEST, 4), StoredFiber(7, u"REF", ETYPE_RefSideBySide_Test, 5)},
             {u"F1", u"F1 (1)", u"F3", u"F4", u"REF"}},
            {Widened(0x9001), u"SOUTH-02", {BisweepFiber(Widened(0x9001), u"S1", 8, 6)}, {u"S1"}},
        };
        Handheld handheld;
        // The deleted cable takes table index 0 and is not listed, so list position c is table
        // index c + 1.
        handheld.AddCable(99, u"deleted", kDeleted);
        for (const StoredCable& c : stored) handheld.AddCable(c.key, c.id);
        // The fibres of the two cables interleaved, as a handheld stores them over time.
        for (std::size_t i = 0; i < 5; ++i)
            for (const StoredCable& c : stored)
                if (i < c.fibres.size()) handheld.AddFiber(c.fibres[i]);
        // This comes before the reader is created, because a driver copies the script when it is
        // made.
        fakedriver::SetScript(handheld);

        ComPtr<IVuraza640> reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
        ComPtr<IReader> asReader;
        ASSERT_EQ(reader.As(asReader), S_OK);
        // Set on the driver's worker, which may still be in it when this test ends.
        const auto connected = std::make_shared<sys::Event>(sys::Event::Mode::Manual);
        fwtest::Sinks sinks;
        // The sink is attached before Connect, since the driver's worker may raise InitCompleted
        // at any moment after that.
        sinks.Connect(reader.Get(), true, [connected] { connected->Set(); });
        // Without a "Sync" item the result of the connection comes as an event from the worker, so
        // the tables may be read only after the wait below.
        ASSERT_EQ(reader->Connect(com::Bstr(u"RS232:COM1,115200")), S_OK);
        ASSERT_EQ(sys::Wait(*connected, 20000), sys::WaitResult::Signaled);
        ASSERT_EQ(sinks.Deliveries()[0].value, S_OK);

        LONG count = 0;
        ASSERT_EQ(reader->ReadInfo(&count), S_OK);
        ASSERT_EQ(count, 2);
        com::SafeArray keys, ids, numbers;
        ASSERT_EQ(reader->ReadCableInfo(&keys, &ids, &numbers), S_OK);

        for (std::size_t c = 0; c < stored.size(); ++c) {
            const StoredCable& cable = stored[c];
            SCOPED_TRACE(com::Utf16ToUtf8(cable.id));
            LONG key = 0, fibres = 0;
            const LONG at = static_cast<LONG>(c);
            ASSERT_EQ(SafeArrayGetElement(keys.Get(), &at, &key), S_OK);
            ASSERT_EQ(SafeArrayGetElement(numbers.Get(), &at, &fibres), S_OK);
            EXPECT_EQ(key, cable.key);
            EXPECT_EQ(fibres, static_cast<LONG>(cable.fibres.size()));

            // The reader takes the key as signed decimal text in place of a file name, so the
            // second cable is asked for as "-28671".
            ASSERT_EQ(asReader->put_FileName(com::Bstr::FromUtf8(std::to_string(key))), S_OK);
            ComPtr<ICable> read;
            ASSERT_EQ(asReader->Read(&read), S_OK);
            // The first round hands the conversion the cable read above; the second sets none and
            // leaves it to fetch the cable by the key in FileName. Both files must hold the same
            // data, under names ending in g and r.
            for (const bool given : {true, false}) {
                SCOPED_TRACE(given ? "the cable given" : "read by the conversion");
                const std::string name = "cable" + std::to_string(c) + (given ? "g" : "r") + ".olts";
                ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_Editor7740);
                ASSERT_EQ(editor->put_Directory(com::Bstr::FromUtf8(folder.Path() + "/")), S_OK);
                ASSERT_EQ(editor->put_FileName(com::Bstr::FromUtf8(name)), S_OK);
                ASSERT_EQ(asReader->put_FileName(com::Bstr::FromUtf8(std::to_string(key))), S_OK);
                if (given) {
                    ASSERT_EQ(asReader->put_DataCable(read.Get()), S_OK);
                }
                ASSERT_EQ(asReader->put_Editor(editor.Get()), S_OK);
                ASSERT_EQ(asReader->Convert(FALSE), S_OK);

                // A separate reader loads the file, so the comparison covers what was written and
                // not the objects still in memory.
                ComPtr<IReader> fileReader = fwtest::Create<IReader>(CLSID_Reader7740);
                ASSERT_EQ(fileReader->put_FileName(folder.File(name)), S_OK);
                ComPtr<ICable> back;
                ASSERT_EQ(fileReader->Read(&back), S_OK);
                const auto tests = FiberTests(back.Get());
                // Asserted and not just expected, because the loop below uses the same index for
                // the fibres and names of the cable.
                ASSERT_EQ(tests.size(), cable.fibres.size());
                for (std::size_t f = 0; f < tests.size(); ++f) ExpectFiberTest(tests[f].Get(), cable.fibres[f], cable.names[f]);
                ComPtr<ICableInformation> info;
                ASSERT_EQ(back->get_CableInformation(&info), S_OK);
                EXPECT_EQ(Text(&ICableInformation::get_CableId, info.Get()), cable.id);
                ComPtr<IJobInformation> job;
                ASSERT_EQ(back->get_JobInformation(&job), S_OK);
                EXPECT_EQ(Text(&IJobInformation::get_SerialNumberA, job.Get()), handheld.serialNumber);
                EXPECT_EQ(Text(&IJobInformation::get_UnitA, job.Get()), u"HLT-640");
                // AddCable builds this serial number from the cable's id, so a value taken from
                // the other cable would not match.
                EXPECT_EQ(Text(&IJobInformation::get_SerialNumberB, job.Get()), u"B-" + cable.id);
                DATE date = 0;
                EXPECT_EQ((job->get_TestDate(&date), date), handheld.cables.at(static_cast<LONG>(c) + 1).date);
            }
        }
        const auto events = sinks.Deliveries();
        // Two cables, each converted twice, give four completions, all with the value 0.
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const fwtest::Delivery& d) {
                      return d.event == DISPID_ConvertionCompleted && d.value == 0;
                  }),
                  4);
        // Both pointers hold the same reader, so both must be released before the server can be
        // idle.
        reader.Reset();
        asReader.Reset();
        EXPECT_TRUE(fwtest::ServerIdle());
    });
}

}  // namespace
