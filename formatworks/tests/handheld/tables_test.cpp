// The handheld's tables through Vuraza640 and the stand-in driver: which status words count,
// how many status blocks are read for a table of n entries, the fibres counted per cable key,
// the three arrays of the cable list, and the failures of the driver and of its blocks.
#include <gtest/gtest.h>

#include "HandheldTables.h"
#include "handheld_support.h"

using com::ComPtr;
using namespace handheldtest;

namespace {

// Reads the bound and the data with no check of its own, so the array must be non-null,
// one-dimensional and of VT_I4. An empty array gives an empty vector.
std::vector<LONG> Longs(SAFEARRAY* array) {
    std::vector<LONG> out;
    com::SafeArrayAccess data(array);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) out.push_back(data.Data<LONG>()[i]);
    return out;
}

std::vector<std::u16string> Texts(SAFEARRAY* array) {
    std::vector<std::u16string> out;
    com::SafeArrayAccess data(array);
    // The copied Bstr is a temporary that lives until the end of this statement, long enough for
    // emplace_back to build its own string from the view.
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) out.emplace_back(com::Bstr::Copy(data.Data<BSTR>()[i]).View());
    return out;
}

// The three arrays of ReadCableInfo, checked for their shape.
struct CableList {
    std::vector<LONG> keys, counts;
    std::vector<std::u16string> ids;
};

// Fetches the list through the interface and unpacks it after checking its shape. The checks are
// EXPECT_ because ASSERT_ cannot be used in a function that returns a value, so a wrong shape is
// reported but the unpacking still runs.
CableList ReadList(IVuraza640* reader) {
    com::SafeArray keys, ids, counts;
    EXPECT_EQ(reader->ReadCableInfo(&keys, &ids, &counts), S_OK);
    CableList list;
    // The & of a com::SafeArray yields the out argument used in the call above, so std::addressof
    // is what gets a pointer to the wrapper itself.
    const std::pair<const com::SafeArray*, VARTYPE> shapes[] = {
        {std::addressof(keys), VT_I4}, {std::addressof(ids), VT_BSTR}, {std::addressof(counts), VT_I4}};
    for (const auto& [array, vt] : shapes) {
        EXPECT_EQ(array->Dims(), 1u);
        EXPECT_EQ(array->ElementType(), vt);
        EXPECT_EQ(array->LBound(), 0);
    }
    list.keys = Longs(keys.Get());
    list.ids = Texts(ids.Get());
    list.counts = Longs(counts.Get());
    // The arrays are parallel: position i of each describes the same cable, so their lengths must
    // agree.
    EXPECT_EQ(list.ids.size(), list.keys.size());
    EXPECT_EQ(list.counts.size(), list.keys.size());
    return list;
}

TEST(HandheldTables, OnlyEntriesNeitherEmptyNorDeletedArePresent) {
    fwtest::Com com;
    // A word is present when bit 1 is set and bit 0 is clear, and other bits do not matter. So
    // 0x102 counts, and so does 0xFF06, which arrives as -250; 0x03 and 0x07 fail on bit 0, 0x00
    // and 0x04 on bit 1.
    const struct {
        LONG word;
        bool present;
    } words[] = {{0x02, true}, {0x06, true}, {0x102, true}, {0x00, false}, {0x01, false}, {0x03, false}, {0x07, false},
                 {Widened(0xFF06), true}, {0x04, false}};
    Handheld handheld;
    std::vector<LONG> presentKeys;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        // Keys start at 100 so that they cannot be mistaken for table indexes. The present ones
        // are 100, 101, 102 and 107.
        const LONG key = 100 + static_cast<LONG>(i);
        handheld.AddCable(key, u"C" + std::u16string(1, u'0' + static_cast<char16_t>(i)), words[i].word);
        if (words[i].present) presentKeys.push_back(key);
    }
    ComPtr<IVuraza640> reader = ConnectedReader(handheld, false);
    LONG cables = -1;
    ASSERT_EQ(reader->ReadInfo(&cables), S_OK);
    EXPECT_EQ(cables, static_cast<LONG>(presentKeys.size()));
    EXPECT_EQ(ReadList(reader.Get()).keys, presentKeys);
    // The argument is the position in the table, not the key: keys 100, 101, 102 and 107 sit at 0,
    // 1, 2 and 7.
    EXPECT_EQ(Calls("GetMinInfoCable"), (std::vector<std::string>{"GetMinInfoCable(0)", "GetMinInfoCable(1)",
                                                                  "GetMinInfoCable(2)", "GetMinInfoCable(7)"}))
        << "an entry that is not present is never asked for";

    // The three flags of a status word: empty (bit 0), transferred (bit 2 clear), deleted (bit 1 clear).
    const auto flags = [](LONG w) {
        const auto s = formatworks::handheld::DecodeStatus(w);
        return std::tuple{s.empty, s.transferred, s.deleted};
    };
    EXPECT_EQ(flags(0x06), std::tuple(false, false, false));
    EXPECT_EQ(flags(0x02), std::tuple(false, true, false));
    EXPECT_EQ(flags(0x05), std::tuple(true, false, true));
}

// Cables past the last full block of 128 are read and listed; slots past the count in the last
// block (scripted as present) are not counted.
TEST(HandheldTables, BlocksCoverEveryEntryAndCountOnlyTheFirstN) {
    fwtest::Com com;
    // A block holds 128 entries of two values each, so the blocks are entries / 128 rounded up:
    // 200 gives 2, 257 gives 3, 65535 gives 512. The reported count is a 16-bit word widened with
    // its sign: 65535 arrives as -1 and 32768 as -32768, and both must be taken as unsigned.
    const struct {
        LONG entries;
        LONG reported;
        LONG blocks;
    } cases[] = {{0, 0, 0}, {100, 100, 1}, {128, 128, 1}, {200, 200, 2}, {256, 256, 2}, {257, 257, 3},
                 {0xFFFF, Widened(0xFFFF), 512}, {0x8000, Widened(0x8000), 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries");
        Handheld handheld;
        // With 200 entries the second block has 56 slots left over. The default pad of Handheld is
        // a deleted entry, which would hide a reader that counted them.
        handheld.pad = {kPresent, 1};
        // Every entry has key 1 and no Cable stands behind it. That is enough because this test
        // stops at ReadInfo and does not ask for the cable list.
        handheld.cableTable.assign(static_cast<std::size_t>(c.entries), fakedriver::Entry{kPresent, 1});
        handheld.fiberTable.assign(static_cast<std::size_t>(c.entries), fakedriver::Entry{kPresent, 1});
        handheld.numberOfCables = handheld.numberOfFibers = c.reported;
        ComPtr<IVuraza640> reader = ConnectedReader(handheld, false);
        LONG cables = -1;
        ASSERT_EQ(reader->ReadInfo(&cables), S_OK);
        EXPECT_EQ(cables, c.entries);
        const std::vector<std::string> cableBlocks = Calls("GetStatusOfCables");
        EXPECT_EQ(cableBlocks.size(), static_cast<std::size_t>(c.blocks));
        EXPECT_EQ(Calls("GetStatusOfFibers").size(), static_cast<std::size_t>(c.blocks));
        if (c.blocks > 0) {
            // Block numbers start at 0, so 257 entries end with block 2. Together with the number
            // of calls this shows that the last, partly filled block was asked for.
            EXPECT_EQ(cableBlocks.back(), "GetStatusOfCables(" + std::to_string(c.blocks - 1) + ")");
        }
    }
}

TEST(HandheldTables, FibresAreCountedPerKeyAsTheDriverGivesThem) {
    fwtest::Com com;
    Handheld handheld;
    // As LONG these are -32768 and -1. Cable keys and fibre keys are widened alike, so they match,
    // and the list must return them in that signed form.
    const LONG high = Widened(0x8000), top = Widened(0xFFFF);
    handheld.AddCable(5, u"A");
    handheld.AddCable(high, u"B");
    handheld.AddCable(7, u"A");   // a repeated identifier
    handheld.AddCable(top, u"");
    handheld.AddCable(9, u"gone", kDeleted);
    // Of these five fibres three count for key 5: present, transferred and 0x102. The deleted and
    // the empty one do not.
    for (LONG status : {kPresent, kPresentTransferred, kDeleted, kEmpty, 0x102})
        handheld.AddFiber(StoredFiber(5, u"F", ETYPE_IL_TEST), status);
    for (int i = 0; i < 2; ++i) handheld.AddFiber(StoredFiber(high, u"F", ETYPE_IL_TEST));
    handheld.AddFiber(StoredFiber(top, u"F", ETYPE_IL_TEST));
    handheld.AddFiber(StoredFiber(9, u"F", ETYPE_IL_TEST));    // of the deleted cable
    handheld.AddFiber(StoredFiber(11, u"F", ETYPE_IL_TEST));   // of no cable
    ComPtr<IVuraza640> reader = ConnectedReader(handheld, false);
    LONG cables = -1;
    ASSERT_EQ(reader->ReadInfo(&cables), S_OK);
    EXPECT_EQ(cables, 4);
    const CableList list = ReadList(reader.Get());
    EXPECT_EQ(list.keys, (std::vector<LONG>{5, high, 7, top}));
    EXPECT_EQ(list.ids, (std::vector<std::u16string>{u"A", u"B", u"A", u""}));
    // Counting goes by key, not by identifier: key 7 shares the name A with key 5 but has no
    // fibre, so it gets 0. The fibres of keys 9 and 11 appear nowhere, since neither is a listed
    // cable.
    EXPECT_EQ(list.counts, (std::vector<LONG>{3, 2, 0, 1}));
    EXPECT_TRUE(Calls("ReadFiber").empty()) << "the list reads no fibre";
}

TEST(HandheldTables, BeforeReadInfoTheListIsThreeEmptyArrays) {
    fwtest::Com com;
    Handheld handheld;
    handheld.AddCable(5, u"A");
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "never connected");
        // Setting the script also clears the log, so the round without a connection does not see
        // calls left by an earlier test.
        fakedriver::SetScript(handheld);
        ComPtr<IVuraza640> reader = connected ? ConnectedReader(handheld, false) : fwtest::Create<IVuraza640>(CLSID_Vuraza640);
        // ReadList expects S_OK, so a list asked for too early is an empty answer and not an
        // error, with or without a driver.
        const CableList list = ReadList(reader.Get());
        EXPECT_TRUE(list.keys.empty());
        EXPECT_TRUE(Calls("GetMinInfoCable").empty());
    }
}

// Every driver call of ReadInfo and ReadCableInfo failing in turn, and blocks that are not
// 256 VT_I4 values: E_UNEXPECTED, whatever the driver said, and the out arguments untouched.
TEST(HandheldTables, DriverFailuresAndDamagedBlocksFailWithUnexpected) {
    fwtest::Com com;
    Handheld handheld;
    handheld.AddCable(5, u"A");
    handheld.AddCable(6, u"B");
    handheld.AddFiber(StoredFiber(5, u"F", ETYPE_IL_TEST));

    // The calls of a good run, counted after Connect's Initialize (call 1).
    ConnectedReader(handheld);
    // Initialize does not start with "Get" and drops out here, so good[k] is call number k + 2 of
    // the run. The reader is already gone, but its log stays until the next SetScript.
    const std::vector<std::string> good = Calls("Get");
    ASSERT_EQ(good.size(), 6u) << "two counts, two blocks, two cables";

    struct Case {
        std::string name;
        fakedriver::Script script;
    };
    std::vector<Case> cases;
    for (std::size_t k = 0; k < good.size(); ++k) {
        Case c{good[k] + " fails", handheld};
        // For k = 0 this is call 2, the first after Initialize; for k = 5 it is call 7, the last
        // cable.
        c.script.failCall = static_cast<int>(k) + 2;
        c.script.failCode = k % 2 ? probedrive::E_MODULE_ERROR : E_FAIL;
        cases.push_back(c);
    }
    for (LONG values : {255, 257, 0}) {
        Case c{"a block of " + std::to_string(values) + " values", handheld};
        c.script.blockValues = values;
        cases.push_back(c);
    }
    for (VARTYPE vt : {VT_R8, VT_I2}) {
        Case c{"a block of element type " + std::to_string(vt), handheld};
        c.script.blockType = vt;
        cases.push_back(c);
    }
    // Each count is one step outside a 16-bit word: 65536 is above the unsigned range and -32769
    // below the signed one.
    for (LONG count : {0x10000, -0x8001}) {
        Case c{"a count of " + std::to_string(count), handheld};
        c.script.numberOfFibers = count;
        cases.push_back(c);
    }
    // A real array whose address serves as a marker: if ReadCableInfo writes to an out argument
    // before failing, even a null, the pointer no longer equals it.
    SAFEARRAY* const untouched = SafeArrayCreateVector(VT_I4, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IVuraza640> reader = ConnectedReader(c.script, false);
        LONG cables = -7;
        HRESULT hr = reader->ReadInfo(&cables);
        // A fault may surface in either call. When ReadInfo still succeeds, ReadCableInfo has to
        // be the one that fails, so hr ends as the result of the call that met the fault.
        if (hr == S_OK) {
            SAFEARRAY *keys = untouched, *ids = untouched, *counts = untouched;
            hr = reader->ReadCableInfo(&keys, &ids, &counts);
            EXPECT_TRUE(keys == untouched && ids == untouched && counts == untouched);
        } else {
            EXPECT_EQ(cables, -7);
        }
        EXPECT_EQ(hr, E_UNEXPECTED);
    }
    SafeArrayDestroy(untouched);

    // Without a driver, or with one that has no IResults.
    LONG cables = 0;
    EXPECT_EQ(fwtest::Create<IVuraza640>(CLSID_Vuraza640)->ReadInfo(&cables), E_UNEXPECTED);
    Handheld faceless = handheld;
    faceless.answersResults = false;
    // ConnectedReader expects Connect to succeed even here, so the absent interface shows only
    // once the tables are read.
    EXPECT_EQ(ConnectedReader(faceless, false)->ReadInfo(&cables), E_UNEXPECTED);
}

// Cablecart calls the reader by name: the same members, late-bound, give the same list.
TEST(HandheldTables, TheMembersCalledByNameGiveTheSameList) {
    fwtest::Com com;
    Handheld handheld;
    handheld.AddCable(5, u"A");
    handheld.AddCable(Widened(0x8001), u"B");
    handheld.AddFiber(StoredFiber(5, u"F", ETYPE_IL_TEST));
    fakedriver::SetScript(handheld);
    ComPtr<IDispatch> reader = fwtest::Create<IDispatch>(CLSID_Vuraza640);
    // The "Sync" item makes the driver raise InitCompleted before Initialize returns, so ReadInfo
    // can follow without waiting for an event.
    std::vector<com::Variant> text{com::Variant(com::Bstr(u"Sync"))};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"Connect", DISPATCH_METHOD, text), S_OK);
    com::Variant count(LONG{-1});
    std::vector<com::Variant> info{com::ByRef(count)};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"ReadInfo", DISPATCH_METHOD, info), S_OK);
    EXPECT_EQ(count.lVal, 2);
    com::Variant keys, ids, counts;
    std::vector<com::Variant> list{com::ByRef(keys), com::ByRef(ids), com::ByRef(counts)};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"ReadCableInfo", DISPATCH_METHOD, list), S_OK);
    // The types are asserted before parray is touched, because Longs and Texts read the elements
    // as LONG and BSTR without checking.
    ASSERT_EQ(keys.vt, VT_ARRAY | VT_I4);
    ASSERT_EQ(ids.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(counts.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(Longs(keys.parray), (std::vector<LONG>{5, Widened(0x8001)}));
    EXPECT_EQ(Texts(ids.parray), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(Longs(counts.parray), (std::vector<LONG>{1, 0}));
}

}  // namespace
