// The in-memory document: the bytes it saves (written out by hand below) and what libxml2's own
// parser reads back from them.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

#include "xml/document.h"

using namespace std::literals;

namespace {

// Expected outputs below are spelled as this line, the tree, then one newline, so the newline here
// is part of the bytes a saved document must begin with.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The parsed form of a saved document; null when it is not well-formed.
using Parsed = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
// The deleter is a plain function pointer, which has no usable default, so it has to be handed
// over together with the document.
Parsed Parse(const std::string& bytes) {
    return Parsed(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "test.xml", nullptr, XML_PARSE_NONET),
                  &xmlFreeDoc);
}

// libxml2 joins the text of all nodes below the one given, so asking the root also yields the text
// of its children. The returned text belongs to the caller: it is copied first and then freed, and
// a null one reads as empty.
std::string Content(xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
    return out;
}

std::string Attribute(xmlNode* node, const char* name) {
    xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out(text ? reinterpret_cast<const char*>(text) : "<none>");
    xmlFree(text);
    return out;
}

TEST(XmlDocument, SavesTheDeclarationTheInstructionsAndTheTreeInOrder) {
    xml::Document doc;
    doc.AppendProcessingInstruction("xml-stylesheet", "type=\"text/xsl\" href=\"a%20b.xsl\" ");
    xml::Element root = doc.CreateRoot("Report");
    xml::Element info = root.AppendElement("Info");
    info.AppendElement("Title", u"T");
    info.AppendElement("Empty");
    info.AppendElement("EmptyText", "");
    root.AppendElement("Value", "1.5").SetAttribute("Valid", "TRUE");
    root.AppendElement("Last");
    // Info gets this child after Value and Last were added to the root, so a handle has to stay
    // usable while the tree grows elsewhere. Late must land inside Info, behind EmptyText.
    info.AppendElement("Late", "appended after its siblings");
    // Texts appended one after the other join, short (kept once in the document) or long.
    xml::Element joined = root.AppendElement("Joined", "ab");
    joined.AppendText(u"cd");
    joined.AppendText(std::string(40, 'x'));
    // The same short text as the first one: keeping it once must not stop it from being written a
    // second time.
    joined.AppendText("ab");

    EXPECT_EQ(doc.ToString(), std::string(kDeclaration) +
                                  "<?xml-stylesheet type=\"text/xsl\" href=\"a%20b.xsl\" ?>\n"
                                  "<Report><Info><Title>T</Title><Empty/><EmptyText/>"
                                  "<Late>appended after its siblings</Late></Info>"
                                  "<Value Valid=\"TRUE\">1.5</Value><Last/><Joined>abcd" +
                                  std::string(40, 'x') + "ab</Joined></Report>\n");
}

TEST(XmlDocument, TextsAreEscapedAndCharactersXmlForbidsBecomeTheReplacementCharacter) {
    struct Case {
        const char* name;
        std::u16string utf16;   // the text given as UTF-16 ...
        std::string utf8;       // ... and as UTF-8 (both give the same document)
        std::string saved;      // the element's content as saved
        std::string parsed;     // the text libxml2's parser reads back, UTF-8
    };
    // A parser turns a raw CR LF into LF, so CR is saved as a character reference while TAB and LF
    // stay as they are. U+007F is allowed in XML 1.0 and passes unchanged, as does U+FFFD. The s
    // suffix keeps a NUL inside the string, and "b" stands in a literal of its own because a hex
    // escape would take it as a further digit.
    const Case cases[] = {
        {"markup", u"a<b>&c]]>\"'", "a<b>&c]]>\"'", "a&lt;b&gt;&amp;c]]&gt;\"'", "a<b>&c]]>\"'"},
        {"TAB, LF and CR survive a parser", u"a\tb\r\nc", "a\tb\r\nc", "a\tb&#13;\nc", "a\tb\r\nc"},
        {"C0 controls", u"x\x01y\x1Fz\x7F"s, "x\x01y\x1Fz\x7F"s, "x\xEF\xBF\xBDy\xEF\xBF\xBDz\x7F",
         "x\xEF\xBF\xBDy\xEF\xBF\xBDz\x7F"},
        {"NUL", u"a\0b"s, "a\0b"s, "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
        {"non-characters U+FFFE and U+FFFF", u"\uFFFE\uFFFF\uFFFD", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"letters and a supplementary character", u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool wide : {true, false}) {
            xml::Document doc;
            xml::Element root = doc.CreateRoot("R");
            if (wide) {
                root.AppendElement("E", std::u16string_view(c.utf16));
            } else {
                root.AppendElement("E", std::string_view(c.utf8));
            }
            const std::string bytes = doc.ToString();
            EXPECT_EQ(bytes, std::string(kDeclaration) + "<R><E>" + c.saved + "</E></R>\n");
            Parsed parsed = Parse(bytes);
            ASSERT_TRUE(parsed);
            // The root holds nothing but E, so its content is exactly the text of E.
            EXPECT_EQ(Content(xmlDocGetRootElement(parsed.get())), c.parsed);
        }
    }
}

TEST(XmlDocument, BrokenUtf16AndUtf8BecomeTheReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
        std::string parsed;
    };
    // The number of replacement characters depends on the fault: the encoded surrogate ED A0 80
    // gives three, one for each byte, while the cut-off E2 82 gives a single one for both bytes.
    const Case cases[] = {
        {"lone high surrogate", u"a\xD800" "b"s, "", "a" + fffd + "b"},
        {"lone low surrogate at the end", u"a\xDC00"s, "", "a" + fffd},
        {"stray continuation byte", u"", "a\x80" "b"s, "a" + fffd + "b"},
        {"encoded surrogate", u"", "\xED\xA0\x80"s, fffd + fffd + fffd},
        {"truncated sequence", u"", "a\xE2\x82"s, "a" + fffd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xml::Document doc;
        xml::Element root = doc.CreateRoot("R");
        // Each row fills just one of the two forms; an empty UTF-16 text sends the row to the
        // UTF-8 overload.
        if (!c.utf16.empty()) {
            root.AppendText(std::u16string_view(c.utf16));
        } else {
            root.AppendText(std::string_view(c.utf8));
        }
        Parsed parsed = Parse(doc.ToString());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(Content(xmlDocGetRootElement(parsed.get())), c.parsed);
    }
}

TEST(XmlDocument, AttributeValuesAreEscapedAndReadBackWhole) {
    xml::Document doc;
    xml::Element root = doc.CreateRoot("R");
    root.SetAttribute("Valid", "FALSE");
    root.SetAttribute("Valid", "> Max");   // replaces
    // TAB, LF and CR have to be saved as character references here, since a parser turns raw ones
    // in an attribute value into blanks.
    root.SetAttribute("Odd", "q\"a&b<c\td\ne\rf\x02g");
    const std::string bytes = doc.ToString();
    EXPECT_EQ(bytes, std::string(kDeclaration) +
                         "<R Valid=\"&gt; Max\" Odd=\"q&quot;a&amp;b&lt;c&#9;d&#10;e&#13;f\xEF\xBF\xBDg\"/>\n");
    Parsed parsed = Parse(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(Attribute(xmlDocGetRootElement(parsed.get()), "Valid"), "> Max");
    EXPECT_EQ(Attribute(xmlDocGetRootElement(parsed.get()), "Odd"), "q\"a&b<c\td\ne\rf\xEF\xBF\xBDg");
}

TEST(XmlDocument, AWriterThatRefusesEndsTheSaving) {
    xml::Document doc;
    xml::Element root = doc.CreateRoot("R");
    // Each item saves as 42 bytes, some 84,000 in all, so that Save has to call the writer more
    // than once; with a single call the count of 2 below could not be reached.
    for (int i = 0; i < 2000; ++i) root.AppendElement("Item", "some text to fill the buffers");
    int calls = 0;
    std::string written;
    EXPECT_FALSE(doc.Save([&](std::string_view bytes) {
        written.append(bytes);
        // The first call answers true (1 < 2), the second false. The refused bytes are in the
        // string as well, because the append comes before the answer.
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2);   // nothing more is offered after a refusal

    std::string whole;
    // A refused save must leave the document as it was: the next one delivers all of it.
    EXPECT_TRUE(doc.Save([&](std::string_view bytes) {
        whole.append(bytes);
        return true;
    }));
    EXPECT_EQ(whole, doc.ToString());
    EXPECT_LT(written.size(), whole.size());
}

TEST(XmlDocument, RelativePathsBecomeUriReferences) {
    // The input is a plain path, not one already escaped, so "%" becomes %25. Backslashes turn
    // into slashes, and characters outside the kept set are escaped byte by byte in their UTF-8
    // form: é gives %C3%A9.
    const struct {
        std::u16string path;
        std::string uri;
    } cases[] = {
        {u"", ""},
        {u"OLTS Report.xsl", "OLTS%20Report.xsl"},
        {u"..\\styles\\R\u00E9sum\u00E9 1.xsl", "../styles/R%C3%A9sum%C3%A9%201.xsl"},
        {u"a\"b?>c&d<e#f%g@h:i", "a%22b%3F%3Ec%26d%3Ce%23f%25g%40h%3Ai"},
        {u"AZaz09-_.!~*'()/", "AZaz09-_.!~*'()/"},
        {u"x\0y"s, "x%00y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xml::RelativeUriReference(c.path), c.uri);
    }
}

}  // namespace
