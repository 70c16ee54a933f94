// Autonaming: the split of a fibre name into the next prefix and number, and the choice of the
// fibre test it is taken from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CableNaming.h"
#include "cable_test_helpers.h"

namespace {

using namespace cabletest;

TEST(Autonaming, NameOfTheLastFibreGivesThePrefixAndTheNextNumber) {
    struct Case {
        std::u16string id;
        std::u16string prefix;
        LONG increment;
    };
    const std::vector<Case> cases = {
        {u"Fiber 12", u"Fiber", 13},
        {u"Fiber12", u"Fiber", 13},
        {u"F001", u"F", 2},
        {u"F1234", u"F1", 235},
        {u"Fiber 999", u"Fiber", 1},
        {u"Fiber 0", u"Fiber", 1},
        {u"Fiber 7 (copy)", u"Fiber", 8},
        {u"Fiber 12 (copy 3)", u"Fiber", 13},
        {u"Fiber (2)", u"Fiber", 1},
        {u"ABC", u"ABC", 1},
        {u"A  5", u"A ", 6},
        {u"Fiber 1 2", u"Fiber 1", 3},
        {u"123", u"", 124},
        {u"(x)", u"", 1},
        {u"  ", u"", 1},
        {u"Fiber\t5", u"Fiber\t", 6},   // only a space counts as a blank
    };
    for (const Case& c : cases) {
        const tallyworks::NextFiberName next = tallyworks::SplitFiberName(c.id);
        EXPECT_EQ(next.prefix, c.prefix) << com::Utf16ToUtf8(c.id);
        EXPECT_EQ(next.increment, c.increment) << com::Utf16ToUtf8(c.id);
    }
}

struct Proposal {
    std::u16string prefix;
    LONG increment;
    HRESULT hr;
};

Proposal NextName(ICable* cable, LONG typeOfTest, const char16_t* prefixDefault = u"Def", LONG incrementDefault = 7) {
    com::ComPtr<IAutonamingTools> naming;
    EXPECT_EQ(com::ComPtr<ICable>(cable).As(naming), S_OK);
    com::Bstr prefix;
    LONG increment = -1;
    Proposal p;
    p.hr = naming->GetNextName(prefixDefault ? com::Bstr(prefixDefault).Get() : nullptr, incrementDefault, typeOfTest,
                               &prefix, &increment);
    p.prefix = prefix.IsNull() ? u"<null>" : prefix.ToU16();
    p.increment = increment;
    return p;
}

TEST(Autonaming, TheLastFibreTestOfTheNumberingIsChosen) {
    auto cable = NewCable();
    ASSERT_TRUE(cable);
    // An empty cable: the defaults, unchanged (a null default stays null).
    Proposal p = NextName(cable.Get(), ETYPE_IL_TEST);
    EXPECT_EQ(p.prefix, u"Def");
    EXPECT_EQ(p.increment, 7);
    EXPECT_EQ(NextName(cable.Get(), ETYPE_IL_TEST, nullptr).prefix, u"<null>");

    AddTest(cable.Get(), ETYPE_BISWEEP_TEST, u"Fiber 20");
    AddTest(cable.Get(), ETYPE_IL_TEST, u"L 8");
    AddTest(cable.Get(), ETYPE_BISWEEP_TEST, u"Fiber 3");
    AddTest(cable.Get(), ETYPE_POWER_TEST, u"P 4");
    AddTest(cable.Get(), ETYPE_ORL_TEST, u"");

    struct Case {
        LONG typeOfTest;
        std::u16string prefix;
        LONG increment;
    };
    const std::vector<Case> cases = {
        {ETYPE_BISWEEP_TEST, u"Fiber", 4},    // the last in collection order, not the highest number
        {ETYPE_IL_TEST, u"P", 5},             // IL and power tests share one numbering
        {ETYPE_POWER_TEST, u"P", 5},
        {ETYPE_ORL_TEST, u"Def", 7},          // an empty identifier gives the defaults
        {ETYPE_Bisweep616_Test, u"Def", 7},   // no fibre test of the kind
    };
    for (const Case& c : cases) {
        p = NextName(cable.Get(), c.typeOfTest);
        EXPECT_EQ(p.hr, S_OK);
        EXPECT_EQ(p.prefix, c.prefix) << c.typeOfTest;
        EXPECT_EQ(p.increment, c.increment) << c.typeOfTest;
    }

    // After sorting by identifier the last bisweep test is "Fiber 3" still; the order decides.
    ASSERT_EQ(cable->SortFiberTest(), S_OK);
    EXPECT_EQ(NextName(cable.Get(), ETYPE_BISWEEP_TEST).increment, 4);
    ASSERT_EQ(Item(cable.Get(), 2)->put_FiberId(com::Bstr(u"Fiber 41")), S_OK);   // "Fiber 20" before
    EXPECT_EQ(NextName(cable.Get(), ETYPE_BISWEEP_TEST).increment, 4);

    com::ComPtr<IAutonamingTools> naming;
    ASSERT_EQ(cable.As(naming), S_OK);
    com::Bstr prefix;
    LONG increment = 0;
    EXPECT_EQ(naming->GetNextName(nullptr, 1, ETYPE_IL_TEST, nullptr, &increment), E_POINTER);
    EXPECT_EQ(naming->GetNextName(nullptr, 1, ETYPE_IL_TEST, &prefix, nullptr), E_POINTER);
}

}  // namespace
