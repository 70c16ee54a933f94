// The cable information through its interface: its eleven texts, how they are stored and read
// back (through the ANSI code page), Clear, Copy, Clone and its node of the results file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cable_test_helpers.h"

namespace {

using namespace cabletest;

using Get = HRESULT (ICableInformation::*)(BSTR*);
using Put = HRESULT (ICableInformation::*)(BSTR);

// Treats the text properties as rows of one table that ties a name, its get and put and its
// results-file tag together, so the tests loop over the rows instead of naming each property.
// FillAll puts a text derived from the property's own name into each, which makes mixed-up
// properties visible. Puts and copies set the modified flag, a successful Save or Load resets it,
// and the tests save first wherever they need a clean start. The row order matters: the expected
// writes follow it, and the comment is picked by its index.
struct Property {
    const char* name;
    Get get;
    Put put;
    const char16_t* tag;   // in the results file
};

// In the order of the results file.
const std::vector<Property> kProperties = {
    {"CableId", &ICableInformation::get_CableId, &ICableInformation::put_CableId, u"CableIdentification"},
    {"LocationA", &ICableInformation::get_LocationA, &ICableInformation::put_LocationA, u"LocationA"},
    {"LocationB", &ICableInformation::get_LocationB, &ICableInformation::put_LocationB, u"LocationB"},
    {"CableMfg", &ICableInformation::get_CableMfg, &ICableInformation::put_CableMfg, u"Manufacturer"},
    {"CableType", &ICableInformation::get_CableType, &ICableInformation::put_CableType, u"Type"},
    {"Comment", &ICableInformation::get_Comment, &ICableInformation::put_Comment, u"Comment"},
    {"CodeBar", &ICableInformation::get_CodeBar, &ICableInformation::put_CodeBar, u"CodeBar"},
    {"CustomTitle1", &ICableInformation::get_CustomTitle1, &ICableInformation::put_CustomTitle1, u"CustomTitle1"},
    {"CustomTitle2", &ICableInformation::get_CustomTitle2, &ICableInformation::put_CustomTitle2, u"CustomTitle2"},
    {"CustomField1", &ICableInformation::get_CustomField1, &ICableInformation::put_CustomField1, u"CustomField1"},
    {"CustomField2", &ICableInformation::get_CustomField2, &ICableInformation::put_CustomField2, u"CustomField2"},
};

com::ComPtr<ICableInformation> NewCableInformation() {
    return CreateByProgId<ICableInformation>(u"Tallyworks.CableInformation");
}

// Different for each property, for example "value of CodeBar", so a text that lands in the wrong
// property cannot pass unnoticed.
std::u16string ValueFor(const Property& p) { return u"value of " + com::Utf8ToUtf16(p.name); }

// ASSERT_EQ ends only this function on a failure; the calling test goes on with the remaining
// texts unset.
void FillAll(ICableInformation* c) {
    for (const Property& p : kProperties) ASSERT_EQ((c->*p.put)(com::Bstr(ValueFor(p))), S_OK) << p.name;
}

TEST(CableInformation, EachTextIsStoredAndReadBackOnItsOwn) {
    auto c = NewCableInformation();
    ASSERT_TRUE(c);
    // Read with Text and not TextOf, so a null BSTR would arrive as nullopt and fail: a new object
    // has to answer with empty texts, not null ones.
    for (const Property& p : kProperties) EXPECT_EQ(Text(c.Get(), p.get), std::u16string()) << p.name;
    EXPECT_FALSE(IsModified(c.Get()));

    // All puts come before the first get, so a put that overwrote another property's text would be
    // noticed.
    FillAll(c.Get());
    EXPECT_TRUE(IsModified(c.Get()));
    for (const Property& p : kProperties) EXPECT_EQ(TextOf(c.Get(), p.get), ValueFor(p)) << p.name;

    // A null text is kept as empty; a text is kept up to its first NUL.
    const Property& comment = kProperties[5];
    ASSERT_EQ(c->put_Comment(nullptr), S_OK);
    EXPECT_EQ(Text(c.Get(), comment.get), std::u16string());
    // The length is given because the text would otherwise end at the NUL inside the literal, and
    // the cut would not be the object's doing.
    ASSERT_EQ(c->put_Comment(com::Bstr(std::u16string_view(u"ab\0cd", 5))), S_OK);
    EXPECT_EQ(Text(c.Get(), comment.get), std::u16string(u"ab"));

    for (const Property& p : kProperties) EXPECT_EQ((c.Get()->*p.get)(nullptr), E_POINTER) << p.name;
    EXPECT_EQ(c->IsModified(nullptr), E_POINTER);
    EXPECT_EQ(c->Clone(nullptr), E_POINTER);
}

TEST(CableInformation, TextsComeBackThroughTheAnsiCodePageAndAreSavedWhole) {
    // The conversion expected below depends on the code page, so it is fixed here. The object
    // needs a name: an unnamed one would be gone at the end of this line.
    const tallytest::AnsiCodePage pin("WINDOWS-1252");
    auto c = NewCableInformation();
    const std::u16string stored = u"Kabel \u00e9\u20ac \u6f22";   // é and € exist in Windows-1252, 漢 does not
    ASSERT_EQ(c->put_CableId(com::Bstr(stored)), S_OK);
    EXPECT_EQ(TextOf(c.Get(), &ICableInformation::get_CableId), u"Kabel \u00e9\u20ac ?");

    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(c->Save(com::Bstr(u"R"), file.Get()), S_OK);
    // The file gets the stored text with its last character intact, so Save does not go through
    // the lossy get.
    EXPECT_EQ(file->Find(u"R", u"CableIdentification")->text, stored);

    // An absent tag leaves the stored text, every character of it.
    file->Remove(u"R", u"CableIdentification");
    ASSERT_EQ(c->Load(com::Bstr(u"R"), file.Get()), S_OK);
    // Saved again under another node because the get cannot show the difference: it returns a
    // question mark whether or not the last character survived the Load.
    ASSERT_EQ(c->Save(com::Bstr(u"S"), file.Get()), S_OK);
    EXPECT_EQ(file->Find(u"S", u"CableIdentification")->text, stored);

    // Copy and Clone read through the source's gets.
    com::ComPtr<ICableInformation> clone;
    ASSERT_EQ(c->Clone(&clone), S_OK);
    EXPECT_EQ(TextOf(clone.Get(), &ICableInformation::get_CableId), u"Kabel \u00e9\u20ac ?");
}

TEST(CableInformation, SaveWritesTheTextsThatAreNotEmptyAndLoadKeepsAbsentOnes) {
    auto c = NewCableInformation();
    ASSERT_EQ(c->put_CableId(com::Bstr(u"C-1")), S_OK);
    ASSERT_EQ(c->put_CodeBar(com::Bstr(u"0042")), S_OK);
    ASSERT_EQ(c->put_CustomField2(com::Bstr(u"f2")), S_OK);
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(c->Save(com::Bstr(u"R\\CableInformation"), file.Get()), S_OK);
    EXPECT_FALSE(IsModified(c.Get()));
    // Three texts of eleven are set, which makes four writes: the version first, then the three
    // tags in table order, though no entry at all for an empty text.
    EXPECT_EQ(Describe(file->Writes(), false), (std::vector<std::string>{
                                                   "WriteLong R\\CableInformation ObjVersion",
                                                   "WriteBSTR R\\CableInformation CableIdentification",
                                                   "WriteBSTR R\\CableInformation CodeBar",
                                                   "WriteBSTR R\\CableInformation CustomField2",
                                               }));

    // Loading into an object with texts of its own: stored tags replace, absent ones stay.
    auto other = NewCableInformation();
    FillAll(other.Get());
    ASSERT_EQ(other->Load(com::Bstr(u"R\\CableInformation"), file.Get()), S_OK);
    // Eight of the texts did not come from the file, yet a successful Load counts the object as
    // unmodified.
    EXPECT_FALSE(IsModified(other.Get()));
    for (const Property& p : kProperties) {
        // The tags are compared as string views, since comparing the plain pointers would compare
        // addresses and not characters.
        const std::u16string want = p.tag == std::u16string_view(u"CableIdentification") ? u"C-1"
                                    : p.tag == std::u16string_view(u"CodeBar")           ? u"0042"
                                    : p.tag == std::u16string_view(u"CustomField2")      ? u"f2"
                                                                                         : ValueFor(p);
        EXPECT_EQ(TextOf(other.Get(), p.get), want) << p.name;
    }

    // A failing write or read ends the operation with its code; the stamps do not move.
    ASSERT_EQ(other->put_Comment(com::Bstr(u"new")), S_OK);
    file->failHook = [](std::string_view, std::u16string_view, std::u16string_view tag) {
        return tag == u"Comment" ? MakeHResult(0xC5000003) : S_OK;
    };
    EXPECT_EQ(other->Save(com::Bstr(u"T"), file.Get()), MakeHResult(0xC5000003));
    EXPECT_TRUE(IsModified(other.Get()));
    // This node has no comment entry, but the code of the hook still comes back: Load asks for the
    // tag anyway and does not take a failed read for an absent one.
    EXPECT_EQ(other->Load(com::Bstr(u"R\\CableInformation"), file.Get()), MakeHResult(0xC5000003));
    EXPECT_TRUE(IsModified(other.Get()));
}

TEST(CableInformation, ClearCopyAndClone) {
    auto c = NewCableInformation();
    FillAll(c.Get());
    auto file = MemoryRegistryFile::Create();
    // Saved so that the flag is down before Clear; the stamps left by FillAll would otherwise hide
    // whether Clear sets it. Clear on a cable, by contrast, does stamp.
    ASSERT_EQ(c->Save(com::Bstr(u"R"), file.Get()), S_OK);
    ASSERT_EQ(c->Clear(), S_OK);
    for (const Property& p : kProperties) EXPECT_EQ(Text(c.Get(), p.get), std::u16string()) << p.name;
    EXPECT_FALSE(IsModified(c.Get())) << "Clear does not stamp";

    auto source = NewCableInformation();
    FillAll(source.Get());
    // Saving the source resets its flag, so the checks after Copy and Clone can show that being
    // read from does not stamp it.
    ASSERT_EQ(source->Save(com::Bstr(u"R"), file.Get()), S_OK);
    ASSERT_EQ(c->Copy(source.Get()), S_OK);
    for (const Property& p : kProperties) EXPECT_EQ(TextOf(c.Get(), p.get), ValueFor(p)) << p.name;
    EXPECT_TRUE(IsModified(c.Get()));
    EXPECT_FALSE(IsModified(source.Get()));

    ASSERT_EQ(c->Copy(c.Get()), S_OK) << "a copy from itself";
    for (const Property& p : kProperties) EXPECT_EQ(TextOf(c.Get(), p.get), ValueFor(p)) << p.name;
    // A null source gives E_UNEXPECTED here, whereas the cable's Copy answers E_POINTER.
    EXPECT_EQ(c->Copy(nullptr), E_UNEXPECTED);

    com::ComPtr<ICableInformation> clone;
    ASSERT_EQ(source->Clone(&clone), S_OK);
    EXPECT_FALSE(com::IsSameObject(clone.Get(), source.Get()));
    for (const Property& p : kProperties) EXPECT_EQ(TextOf(clone.Get(), p.get), ValueFor(p)) << p.name;
    // The flag is not taken over from the source, which is still unmodified: the clone counts as
    // changed because its texts have not been saved.
    EXPECT_TRUE(IsModified(clone.Get()));
    EXPECT_FALSE(IsModified(source.Get()));
}

}  // namespace
