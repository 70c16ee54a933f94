// Checks of the Tallyworks type library and the registry-file interface header: identifiers,
// enumeration values, markers, and the dispatch tables against the dispids the header declares.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "registryfile/registryfile.h"
#include "tallyworks/tallyworks.h"

namespace {

// The "2" interfaces extend their base; every other interface is a plain dual interface.
static_assert(std::is_base_of_v<IFiberTest, IFiberTest2>);
static_assert(std::is_base_of_v<IResult, IResult2>);
static_assert(std::is_base_of_v<IThreshold, IThreshold2>);
static_assert(std::is_base_of_v<IThresholdValues, IThresholdValues2>);
// `is_base_of` also holds for indirect bases, so these asserts prove that IDispatch is reachable
// from each interface, not that it is the immediate base. A wrong base stops the build before a
// test runs.
static_assert(std::is_base_of_v<IDispatch, ICable> && std::is_base_of_v<IDispatch, IAutonamingTools> &&
              std::is_base_of_v<IDispatch, ITesselBypass> && std::is_base_of_v<IDispatch, IRegistryFile>);

// Compares the identifiers pairwise: the 30 entries give 435 pairs. The list is kept by hand, so
// an identifier added to a header is covered only once it is entered here too.
TEST(TallyworksHeader, IdentifiersAreDistinct) {
    const std::vector<std::pair<const char*, GUID>> ids = {
        {"ICable", IID_ICable},
        {"IAutonamingTools", IID_IAutonamingTools},
        {"ICableInformation", IID_ICableInformation},
        {"IJobInformation", IID_IJobInformation},
        {"IFiberInformation", IID_IFiberInformation},
        {"IFiberTest", IID_IFiberTest},
        {"IFiberTest2", IID_IFiberTest2},
        {"IResult", IID_IResult},
        {"IResult2", IID_IResult2},
        {"IThreshold", IID_IThreshold},
        {"IThreshold2", IID_IThreshold2},
        {"IThresholdValues", IID_IThresholdValues},
        {"IThresholdValues2", IID_IThresholdValues2},
        {"IAutoDigit", IID_IAutoDigit},
        {"ITesselBypass", IID_ITesselBypass},
        {"CLSID_TesselBypass", CLSID_TesselBypass},
        {"CLSID_Cable", CLSID_Cable},
        {"CLSID_CableInformation", CLSID_CableInformation},
        {"CLSID_JobInformation", CLSID_JobInformation},
        {"CLSID_FiberInformation", CLSID_FiberInformation},
        {"CLSID_FiberTest", CLSID_FiberTest},
        {"CLSID_Threshold", CLSID_Threshold},
        {"CLSID_ThresholdValues", CLSID_ThresholdValues},
        {"CLSID_AutoDigit", CLSID_AutoDigit},
        {"LIBID_Tallyworks", LIBID_Tallyworks},
        {"IRegistryFile", IID_IRegistryFile},
        {"CLSID_QuorvelRegistryFileFormat", CLSID_QuorvelRegistryFileFormat},
        {"LIBID_QuorvelRegistryFileFormatLib", LIBID_QuorvelRegistryFileFormatLib},
        // The runtime's own identifiers must not be reused either.
        {"IUnknown", IID_IUnknown},
        {"IDispatch", IID_IDispatch},
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i].second, GUID_NULL) << ids[i].first;
        // Starting at i + 1 compares each pair once and keeps an entry from being compared with
        // itself, which would always fail.
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i].second, ids[j].second) << ids[i].first << " and " << ids[j].first;
    }
}

// The expected numbers are literals, so inserting an enumerator in the middle of an enumeration
// and shifting the later ones fails here. Equal numbers are fine between groups:
// ETYPE_BISWEEP_TEST and ETYPE_POWER are both 1. The group from ETYPE_POWER to ETYPE_GROUP_DELAY
// uses 1, 2, 4 and 8, one bit each.
TEST(TallyworksHeader, EnumerationValues) {
    const std::vector<std::tuple<const char*, LONG, LONG>> cases = {
        {"ETYPE_BISWEEP_TEST", ETYPE_BISWEEP_TEST, 1},
        {"ETYPE_ORL_TEST", ETYPE_ORL_TEST, 2},
        {"ETYPE_IL_TEST", ETYPE_IL_TEST, 3},
        {"ETYPE_POWER_TEST", ETYPE_POWER_TEST, 4},
        {"ETYPE_RefSideBySide_Test", ETYPE_RefSideBySide_Test, 5},
        {"ETYPE_RefLoopBack_Test", ETYPE_RefLoopBack_Test, 6},
        {"ETYPE_Bisweep616_Test", ETYPE_Bisweep616_Test, 7},
        {"ETYPE_Ref616SideBySide_Test", ETYPE_Ref616SideBySide_Test, 8},
        {"ETYPE_POWER", ETYPE_POWER, 1},
        {"ETYPE_ORL", ETYPE_ORL, 2},
        {"ETYPE_IL", ETYPE_IL, 4},
        {"ETYPE_GROUP_DELAY", ETYPE_GROUP_DELAY, 8},
        {"EBRANCH_LOOPBACK", EBRANCH_LOOPBACK, 1},
        {"EBRANCH_SIDE_BY_SIDE", EBRANCH_SIDE_BY_SIDE, 2},
        {"EDIR_A_TO_B", EDIR_A_TO_B, 0},
        {"EDIR_B_TO_A", EDIR_B_TO_A, 1},
        {"EFIBERTYPE_7716", EFIBERTYPE_7716, 1},
        {"Unit_dBm", Unit_dBm, 0},
        {"Unit_Watt", Unit_Watt, 1},
    };
    for (const auto& [name, value, expected] : cases) EXPECT_EQ(value, expected) << name;
    // Compared by bits because -0.0 == 0.0 in arithmetic: only the pattern with every bit clear
    // passes.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(INVALID_DATE), 0u);
}

// Both markers are quiet NaNs that differ only in their low bits (0xFFF80005... against
// 0xFFF80000...). Arithmetic comparison can't tell them apart, so code that looks for a marker has
// to compare bit patterns, and passing one through a double must leave each bit as it was.
TEST(TallyworksHeader, MarkersKeepTheirBits) {
    using namespace tallyworks;
    const double notMeasured = NotMeasuredValue();
    const double invalid = InvalidValue();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(notMeasured), 0xFFF8000500000001ull);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(invalid), 0xFFF8000000000001ull);
    EXPECT_TRUE(notMeasured != notMeasured);   // both are NaNs to arithmetic
    EXPECT_TRUE(IsMarker(notMeasured, NotMeasuredMarker));
    EXPECT_FALSE(IsMarker(notMeasured, InvalidValueMarker));
    EXPECT_TRUE(BitsEqual(invalid, MarkerValue(InvalidValueMarker)));
    EXPECT_FALSE(BitsEqual(notMeasured, invalid));
    // Bit equality is stricter than ==: the two zeros compare equal as numbers but differ in the
    // sign bit.
    EXPECT_FALSE(BitsEqual(0.0, -0.0));
    // The same round trip in a constant expression, which also requires MarkerValue to stay usable
    // at compile time.
    static_assert(std::bit_cast<std::uint64_t>(MarkerValue(NotMeasuredMarker)) == NotMeasuredMarker);
}

// ---------------------------------------------------------------------------------------
// The dispatch tables against the header's declarations.

struct Declared {
    std::string function;        // get_Item, put_Title, Save...
    std::vector<std::string> params;
    // Taken from the comment after the declaration, so that comment is an input of the test and
    // has to be kept in step with the table.
    DISPID dispid;
    // Set when "[retval]" follows the dispid. A get_ member is recognised by its name instead and
    // doesn't need the mark.
    bool retval;
};
// `members` holds only what the interface itself declares. Inherited members are added by the test
// that compares the tables, which looks `base` up by name.
struct Interface {
    std::string base;
    std::vector<Declared> members;
};

// Text of nothing but white space gives an empty string; past that check the second search is sure
// to find a character. " BSTR* name " becomes "BSTR* name".
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

// Reads every interface of the header with its members, in declaration order.
std::map<std::string, Interface> ParseHeader(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    // An interface is recognised only when the line begins with `struct`, names a single base and
    // ends its heading with the brace, so forward declarations are passed over.
    static const std::regex structLine(R"(^struct (\w+) : (\w+) \{)");
    // Captures the function name, the parameter list, the dispid (decimal or hexadecimal, with an
    // optional minus) and the rest of the comment, where "[retval]" may stand.
    static const std::regex member(
        R"(virtual HRESULT (\w+)\(([^)]*)\) = 0;\s*// dispid (-?(?:0x[0-9A-Fa-f]+|\d+))(.*))");
    std::map<std::string, Interface> result;
    std::string current, pending, line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, structLine)) {
            current = m[1];
            result[current].base = m[2];
            continue;
        }
        if (current.empty()) continue;
        // Only a closing brace in the first column ends the interface; an indented one doesn't.
        if (line.rfind("};", 0) == 0) {
            current.clear();
            continue;
        }
        // A new declaration drops whatever was left of one that never reached "= 0;", so two
        // declarations can't run together.
        if (line.find("virtual HRESULT") != std::string::npos) pending.clear();
        if (line.find("virtual HRESULT") == std::string::npos && pending.empty()) continue;
        pending += line + " ";
        // A declaration may span several lines and is gathered until "= 0;" appears. Its dispid
        // comment must therefore stand on that last line, or the pattern below won't find it.
        if (line.find("= 0;") == std::string::npos) continue;
        // Line breaks and indentation shrink to single blanks, which the member pattern and
        // IsInterfaceIn rely on. `decl` has to stay alive while `m` is read, because the matches
        // point into it.
        std::string decl = std::regex_replace(pending, std::regex(R"(\s+)"), " ");
        pending.clear();
        EXPECT_TRUE(std::regex_search(decl, m, member)) << "no dispid comment: " << decl;
        // A failed search leaves `m` empty. The expectation above has already reported the
        // declaration, and the scan goes on with the next one.
        if (m.empty()) continue;
        // Base 0 lets stol follow the prefix: "0x10" gives 16 and "10" gives 10.
        Declared d{m[1], {}, static_cast<DISPID>(std::stol(m[3], nullptr, 0)),
                   m[4].str().find("[retval]") != std::string::npos};
        std::stringstream params(m[2]);
        // Splitting at each comma is enough for parameter lists without nested commas. Blank
        // pieces are dropped, so a list holding only white space counts as no parameters.
        for (std::string p; std::getline(params, p, ',');)
            if (!Trim(p).empty()) d.params.push_back(Trim(p));
        result[current].members.push_back(d);
    }
    return result;
}

// The prefix includes the underscore: get_ResultCount is a property get, while GetErrorCount is an
// ordinary method.
com::DispKind KindOf(const Declared& d) {
    if (d.function.rfind("get_", 0) == 0) return com::DispKind::Get;
    if (d.function.rfind("put_", 0) == 0) return com::DispKind::Put;
    return com::DispKind::Method;
}

// Both prefixes are four characters long, so get_Title and put_Title share the dispatch name
// "Title" and are told apart by their kind.
std::string DispatchName(const Declared& d) {
    return KindOf(d) == com::DispKind::Method ? d.function : d.function.substr(4);
}

// Calls a member through the table with `count` arguments, none of which can be converted to
// the first parameter: the call stops at the argument count or at the first argument, so the
// member itself is never reached.
HRESULT InvokeUnconvertible(const com::DispatchTable& table, const com::DispMember& member, UINT count,
                            bool firstIsInterface) {
    std::vector<VARIANT> args(count);
    for (auto& a : args) a.vt = VT_NULL;
    // IDispatch passes arguments in reverse order, so the first parameter is the last element of
    // the array.
    if (count && firstIsInterface) {   // an interface argument accepts null, not a number
        args[count - 1].vt = VT_I4;
        args[count - 1].lVal = 1;
    }
    DISPPARAMS dp{args.data(), nullptr, count, 0};
    VARIANT result;
    VariantInit(&result);
    UINT argErr = 0;
    // The object pointer is null, which works only because the call ends before a member is
    // entered. The member's kind doubles as the invoke flags.
    const HRESULT hr = table.Invoke(nullptr, member.dispid, static_cast<WORD>(member.kind), &dp, &result,
                                    nullptr, &argErr);
    VariantClear(&result);
    return hr;
}

// Matches "IFiberTest* source" but not "IFiberTest** clone": after one star a blank and the name
// must follow, so interface out parameters are left out.
bool IsInterfaceIn(const std::string& param) {
    static const std::regex interfaceIn(R"(^I\w+\* \w+$)");
    return std::regex_match(param, interfaceIn);
}

TEST(TallyworksHeader, DispatchTablesMatchTheDeclaredDispids) {
    // The null pointers only select the DispatchTableFor overload by their type; no object is
    // needed.
    const std::map<std::string, const com::DispatchTable*> tables = {
        {"ICable", &DispatchTableFor(static_cast<ICable*>(nullptr))},
        {"IAutonamingTools", &DispatchTableFor(static_cast<IAutonamingTools*>(nullptr))},
        {"ICableInformation", &DispatchTableFor(static_cast<ICableInformation*>(nullptr))},
        {"IJobInformation", &DispatchTableFor(static_cast<IJobInformation*>(nullptr))},
        {"IFiberInformation", &DispatchTableFor(static_cast<IFiberInformation*>(nullptr))},
        {"IFiberTest", &DispatchTableFor(static_cast<IFiberTest*>(nullptr))},
        {"IFiberTest2", &DispatchTableFor(static_cast<IFiberTest2*>(nullptr))},
        {"IResult", &DispatchTableFor(static_cast<IResult*>(nullptr))},
        {"IResult2", &DispatchTableFor(static_cast<IResult2*>(nullptr))},
        {"IThreshold", &DispatchTableFor(static_cast<IThreshold*>(nullptr))},
        {"IThreshold2", &DispatchTableFor(static_cast<IThreshold2*>(nullptr))},
        {"IThresholdValues", &DispatchTableFor(static_cast<IThresholdValues*>(nullptr))},
        {"IThresholdValues2", &DispatchTableFor(static_cast<IThresholdValues2*>(nullptr))},
        {"IAutoDigit", &DispatchTableFor(static_cast<IAutoDigit*>(nullptr))},
        {"ITesselBypass", &DispatchTableFor(static_cast<ITesselBypass*>(nullptr))},
    };
    const auto parsed = ParseHeader(TALLYWORKS_HEADER);
    std::set<std::string> parsedNames, tableNames;
    for (const auto& [name, iface] : parsed) parsedNames.insert(name);
    for (const auto& [name, table] : tables) tableNames.insert(name);
    // Compared as sets, so a surplus on either side fails. It has to be an ASSERT: the loop below
    // calls tables.at(name), which throws for an interface that has no table.
    ASSERT_EQ(parsedNames, tableNames) << "every interface of the header has a dispatch table";

    for (const auto& [name, iface] : parsed) {
        SCOPED_TRACE(name);
        std::vector<Declared> declared;
        // Looks one level up only. A base such as IDispatch isn't among the parsed interfaces and
        // adds nothing, while IResult2 gets the members of IResult ahead of its own.
        if (auto base = parsed.find(iface.base); base != parsed.end()) declared = base->second.members;
        declared.insert(declared.end(), iface.members.begin(), iface.members.end());
        const com::DispatchTable& table = *tables.at(name);

        using Entry = std::tuple<std::string, DISPID, com::DispKind>;
        // Multisets, so that an entry registered twice fails as well. A read-write property gives
        // two entries with equal name and dispid but different kinds.
        std::multiset<Entry> expected, actual;
        for (const auto& d : declared) expected.emplace(DispatchName(d), d.dispid, KindOf(d));
        for (const auto& m : table.Members()) actual.emplace(com::Utf16ToUtf8(m.name), m.dispid, m.kind);
        EXPECT_EQ(expected, actual);

        for (const auto& d : declared) {
            SCOPED_TRACE(d.function);
            // The name resolves to the declared dispid.
            const std::string narrow = DispatchName(d);
            // Widening character by character is right here because the names are plain ASCII
            // identifiers.
            std::u16string wide(narrow.begin(), narrow.end());
            LPOLESTR names[] = {wide.data()};
            DISPID id = DISPID_UNKNOWN;
            EXPECT_EQ(table.GetIDsOfNames(names, 1, &id), S_OK);
            EXPECT_EQ(id, d.dispid);

            // The late-bound argument count: every parameter but the result of a get or of a
            // [retval] member.
            const com::DispMember* member = nullptr;
            for (const auto& m : table.Members())
                if (m.dispid == d.dispid && m.kind == KindOf(d) && com::Utf16ToUtf8(m.name) == DispatchName(d)) member = &m;
            const bool hasResult = KindOf(d) == com::DispKind::Get || d.retval;
            // Without this guard a result without a parameter would make params.back() undefined
            // and wrap the unsigned count below to a huge number.
            if (!member || (hasResult && d.params.empty())) {
                ADD_FAILURE() << "no table entry, or a result without a parameter";
                continue;
            }
            // A DATE result is handed out as VT_DATE, every other one with its natural type.
            const bool dateResult = hasResult && d.params.back().rfind("DATE*", 0) == 0;
            EXPECT_EQ(member->resultVt, dateResult ? VT_DATE : VT_EMPTY);
            // get_Orl(key, value) declares two parameters, the last being the result, so a
            // late-bound caller passes one. put_Direction(key, direction) has no result, so both
            // are passed.
            const UINT visible = static_cast<UINT>(d.params.size()) - (hasResult ? 1u : 0u);
            const bool firstIsInterface = !d.params.empty() && IsInterfaceIn(d.params.front());
            // The two calls pin the count from both sides: one argument more must be refused for
            // its number, while the exact number must get as far as converting the first argument.
            EXPECT_EQ(InvokeUnconvertible(table, *member, visible + 1, firstIsInterface), DISP_E_BADPARAMCOUNT);
            // A member without visible parameters is left out, since a call with no arguments has
            // nothing to refuse and would run the member on the null object.
            if (visible > 0) {
                EXPECT_EQ(InvokeUnconvertible(table, *member, visible, firstIsInterface), DISP_E_TYPEMISMATCH);
            }
        }
    }
}

}  // namespace
