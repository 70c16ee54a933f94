// XSL transformations: the bytes xsltproc writes for the same files, the output encoding forced
// whatever the style sheet says, failures that name their file and line, and everything a style
// sheet or a document may ask for that a transformation of ours refuses (writes, folders, the
// network, external entities), with nothing written and nothing fetched.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/process.h"
#include "testsupport/planted.h"
#include "time_limit.h"
#include "xml/transform.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a new folder of its own, which is removed with all it holds when the test
// ends, so fixed file names in one test cannot meet those of another.
class XmlTransform : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/xml-transform-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Returns the full path, ready to be given to a style sheet or to xsltproc. Writing a name
    // again replaces the file, which the loops below rely on; a name with folders in it needs
    // those folders to exist already.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = m_dir + "/" + name;
        EXPECT_EQ(sys::WriteFileAtomic(path, text, 0644), 0) << path;
        return path;
    }
    std::string Read(const std::string& path) {
        std::string bytes;
        EXPECT_EQ(sys::ReadFile(path, bytes), 0) << path;
        return bytes;
    }
    // The walk is recursive, so a file or folder made at any depth below the test's folder shows
    // up as a difference between two listings.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(m_dir)) names.insert(e.path().string());
        return names;
    }
    // Runs the real xsltproc to get the reference output and returns its exit code. The code
    // starts at -1, so a run that never delivers one cannot be taken for the success value 0.
    int Xsltproc(const std::vector<std::string>& args) {
        int error = 0, code = -1;
        const pid_t pid = sys::StartProcess(XSLTPROC_PATH, args, error);
        EXPECT_GT(pid, 0) << error;
        EXPECT_TRUE(sys::WaitProcess(pid, 60000, code));
        return code;
    }

    std::string m_dir;
};

// UTF-16LE bytes after a byte-order mark, as UTF-8 (ASCII and Latin-1 are all the tests need).
std::string FromUtf16le(const std::string& bytes) {
    std::string out;
    // Starts behind the two bytes of the byte-order mark and takes the low byte first; a lone last
    // byte is left out. The casts to unsigned char keep bytes from 0x80 up from being
    // sign-extended into the other bits.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Two UTF-8 bytes carry the value: é is E9 00 in the input, so c is 0xE9, and the
            // output is 0xC0 | 3 = C3 and 0x80 | 0x29 = A9. Two bytes reach only up to U+07FF.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The instruction names a style sheet that no test writes; the sheet used is the one given to
// StyleSheet. The title holds escaped markup, so its text contains real angle brackets and an
// ampersand that the output has to escape again.
constexpr const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<?xml-stylesheet type="text/xsl" href="ignored.xsl" ?>
<Report><Title>Relevé &lt;b&gt;x&lt;/b&gt; &amp; co</Title>
<Row Valid="FALSE">3.01</Row><Row Valid="TRUE">0.50</Row></Report>
)";

std::string Sheet(const std::string& encoding, const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:str="http://exslt.org/strings" xmlns:exsl="http://exslt.org/common"
    xmlns:saxon="http://icl.com/saxon" extension-element-prefixes="exsl saxon">
<xsl:output method="html" encoding=")" +
           encoding + R"(" indent="yes"/>
<xsl:template match="/">)" + body +
           R"(</xsl:template>
</xsl:stylesheet>
)";
}

// The X in the raw string's delimiter is needed because the text itself contains a parenthesis
// followed by a quote. str:padding is an EXSLT function, so the sheet works only where those
// extensions are registered; it puts "***" before each value, as in "***3.01". Only the row marked
// FALSE gets the bgcolor attribute.
constexpr const char* kHtmlBody = R"X(<html><head><title><xsl:value-of select="Report/Title"/></title></head>
<body><table border="1"><xsl:for-each select="Report/Row">
<tr><td><xsl:if test="@Valid = 'FALSE'"><xsl:attribute name="bgcolor">#FF0000</xsl:attribute></xsl:if>
<xsl:value-of select="str:padding(3, '*')"/><xsl:value-of select="."/></td></tr></xsl:for-each></table>
<img src="images/logo.gif"/></body></html>)X";

TEST_F(XmlTransform, WritesTheBytesXsltprocWrites) {
    const std::string xmlPath = Write("report.xml", kDocument);
    for (const char* encoding : {"UTF-16", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        // A name with a blank, as the report's own style sheet has.
        const std::string sheetPath = Write("OLTS sheet.xsl", Sheet(encoding, kHtmlBody));
        // With no encoding given, the one the sheet declares applies, so both rounds can be
        // compared byte for byte with xsltproc.
        const std::string ours = xml::StyleSheet(sheetPath).Apply(xmlPath);
        ASSERT_EQ(Xsltproc({"-o", m_dir + "/theirs.html", sheetPath, xmlPath}), 0);
        EXPECT_EQ(ours, Read(m_dir + "/theirs.html"));
    }
    // The UTF-16 form: a byte-order mark, little-endian text, markup of the texts escaped.
    const std::string sheetPath = Write("sheet.xsl", Sheet("UTF-16", kHtmlBody));
    const std::string ours = xml::StyleSheet(sheetPath).Apply(xmlPath);
    ASSERT_GE(ours.size(), 2u);
    // The explicit length of 4 keeps the closing NUL: the mark FF FE, then "<" as 3C 00.
    EXPECT_EQ(ours.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    const std::string text = FromUtf16le(ours);
    EXPECT_NE(text.find("<title>Relevé &lt;b&gt;x&lt;/b&gt; &amp; co</title>"), std::string::npos) << text;
    // Neither the document nor the template body mentions a charset, so this text has to come from
    // the HTML output step itself.
    EXPECT_NE(text.find("charset=UTF-16"), std::string::npos) << text;
}

TEST_F(XmlTransform, AGivenOutputEncodingHoldsWhateverTheSheetDeclares) {
    const std::string xmlPath = Write("report.xml", kDocument);
    for (const char* declared : {"UTF-8", "ISO-8859-1", "UTF-16"}) {
        SCOPED_TRACE(declared);
        const std::string sheetPath = Write("sheet.xsl", Sheet(declared, kHtmlBody));
        // The second argument has to win over the sheet's own xsl:output: a sheet declaring UTF-8
        // must still give a byte-order mark and two-byte text.
        const std::string ours = xml::StyleSheet(sheetPath, "UTF-16").Apply(xmlPath);
        ASSERT_GE(ours.size(), 2u);
        EXPECT_EQ(ours.substr(0, 2), "\xFF\xFE");
        const std::string text = FromUtf16le(ours);
        EXPECT_NE(text.find("charset=UTF-16"), std::string::npos) << text;
        // The charset named inside the page has to agree with the bytes, so the declared one may
        // not appear beside it. For UTF-16 the two are the same name, and this check would
        // contradict the one above.
        if (std::string(declared) != "UTF-16") {
            EXPECT_EQ(text.find(std::string("charset=") + declared), std::string::npos) << text;
        }
        EXPECT_NE(text.find("Relevé"), std::string::npos);
    }
}

TEST_F(XmlTransform, FailuresNameTheFileAndTheLine) {
    const std::string goodSheet = Write("good.xsl", Sheet("UTF-8", kHtmlBody));
    const std::string goodXml = Write("good.xml", kDocument);
    struct Case {
        const char* name;
        std::string sheet, xml;
        std::string expected;   // in the message, after the folder
    } cases[] = {
        {"a document that is not well-formed", goodSheet,
         Write("broken.xml", "<?xml version=\"1.0\"?>\n<Report>\n<Title>x</Titel>\n</Report>\n"), "/broken.xml:3"},
        {"a style sheet that is not well-formed",
         Write("broken.xsl", "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\"\n"
                             " xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n<xsl:template match=\"/\">\n"
                             "</xsl:stylesheet>\n"),
         goodXml, "/broken.xsl:5"},
        {"a style sheet with an expression that does not compile",
         Write("expression.xsl", Sheet("UTF-8", "\n\n<p><xsl:value-of select=\"1 +\"/></p>")), goodXml,
         "/expression.xsl line 8"},
        {"a document that is no style sheet", Write("plain.xsl", "<?xml version=\"1.0\"?>\n<html/>\n"), goodXml,
         "/plain.xsl"},
        {"a missing document", goodSheet, m_dir + "/missing.xml", "/missing.xml"},
        {"a missing style sheet", m_dir + "/missing.xsl", goodXml, "/missing.xsl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Loading the sheet and applying it share one try, since a fault in the sheet or in
            // the document may surface in either step.
            xml::StyleSheet(c.sheet).Apply(c.xml);
            ADD_FAILURE() << "no failure";
        } catch (const xml::TransformError& e) {
            EXPECT_NE(std::string(e.what()).find(m_dir + c.expected), std::string::npos) << e.what();
        }
    }
}

// A socket listening on 127.0.0.1 that a transformation must never connect to.
class Listener {
public:
    // The port is left at zero, so the system picks a free one, and getsockname reads it back for
    // the addresses the tests build. The socket is non-blocking so that the later accept returns
    // at once when nobody has called.
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, 4), 0);
        socklen_t length = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // The kernel completes a connection to a listening socket before anyone accepts it, so an
    // attempt made during a transformation is still waiting here afterwards. Each call takes one
    // connection off the queue.
    bool Connected() const {
        const int fd = ::accept(m_fd, nullptr, nullptr);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(XmlTransform, RefusesWritesTheNetworkAndExternalEntities) {
    const Listener listener;
    const std::string secret = Write("secret.txt", "SECRET");
    const std::string xmlPath = Write("report.xml", kDocument);
    // The entity points at the secret file, and the title refers to it: a parser that loaded
    // external entities would put "SECRET" into the text of the document.
    const std::string entityXml = "<?xml version=\"1.0\"?>\n<!DOCTYPE Report [<!ENTITY s SYSTEM \"file://" + secret +
                                  "\">]>\n<Report><Title>&s;</Title></Report>\n";
    const std::string entityXmlPath = Write("entity.xml", entityXml);
    // Each row pairs a sheet with a document so that just one of them asks for something
    // forbidden. The sheet that declares an entity is built by cutting the XML declaration off
    // Sheet's result, because a DOCTYPE has to stand between that declaration and the root
    // element.
    struct Case {
        const char* name;
        std::string sheet;
        std::string xml;
    } cases[] = {
        {"exsl:document writes a file",
         Sheet("UTF-8", "<exsl:document href=\"" + m_dir + "/written.html\"><p>x</p></exsl:document><p>y</p>"),
         xmlPath},
        {"exsl:document creates a folder",
         Sheet("UTF-8", "<exsl:document href=\"" + m_dir + "/made/written.html\"><p>x</p></exsl:document>"), xmlPath},
        {"saxon:output writes a file",
         Sheet("UTF-8", "<saxon:output href=\"" + m_dir + "/saxon.html\"><p>x</p></saxon:output>"), xmlPath},
        {"document() reads from the network",
         Sheet("UTF-8", "<p><xsl:value-of select=\"document('" + listener.Url("/a.xml") + "')\"/></p>"), xmlPath},
        {"an import from the network",
         "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
         "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n<xsl:import href=\"" +
             listener.Url("/a.xsl") + "\"/>\n</xsl:stylesheet>\n",
         xmlPath},
        {"a style sheet declaring an external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE xsl:stylesheet [<!ENTITY s SYSTEM \"file://" + secret +
             "\">]>\n" + Sheet("UTF-8", "<p>&s;</p>").substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n").size()),
         xmlPath},
        {"a document declaring an external entity", Sheet("UTF-8", kHtmlBody), entityXmlPath},
        {"document() of a document declaring an external entity",
         Sheet("UTF-8", "<p><xsl:value-of select=\"document('" + entityXmlPath + "')\"/></p>"), xmlPath},
        {"an external entity from the network",
         Sheet("UTF-8", kHtmlBody),
         Write("net.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE Report [<!ENTITY s SYSTEM \"" + listener.Url("/e") +
                              "\">]>\n<Report><Title>&s;</Title></Report>\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sheetPath = Write("refused.xsl", c.sheet);
        // Taken after the sheet is written, so that refused.xsl is part of the listing and only
        // what the transformation itself creates can make a difference.
        const auto before = Listing();
        std::string written;
        try {
            // Both steps stand in the try: a refusal counts whether it comes while the sheet is
            // loaded or while it is applied.
            xml::StyleSheet sheet(sheetPath);
            sheet.Apply(c.xml, [&](std::string_view bytes) {
                written.append(bytes);
                return true;
            });
            ADD_FAILURE() << "no failure";
        } catch (const xml::TransformError& e) {
            EXPECT_NE(std::string(e.what()).find(m_dir), std::string::npos) << e.what();
            // An error message must not carry the content of the file that was asked for, either.
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
        }
        // A refused transformation hands over no partial output. The first case would show it, as
        // its sheet also produces a paragraph outside the forbidden element.
        EXPECT_EQ(written, "");
        EXPECT_EQ(Listing(), before);
        EXPECT_FALSE(listener.Connected());
    }
}

// A style sheet that imports another by a relative name, and reads documents by relative names,
// in a folder whose name holds blanks and a "%": the names resolve against the folder of the file
// that holds them, whether the sheet is named by a path or by a "file:" address, as xsltproc
// resolves them (a name with a blank is no address for document(): an empty node-set).
TEST_F(XmlTransform, RelativeNamesResolveAgainstTheirOwnFile) {
    // Write does not create folders, so both levels are made first.
    ASSERT_TRUE(fs::create_directories(m_dir + "/Report 100% ok/parts"));
    Write("Report 100% ok/parts/common.xsl",
          "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
          "<xsl:template name=\"legal\"><i><xsl:value-of select=\"document('notice.xml')/Notice\"/></i></xsl:template>\n"
          "</xsl:stylesheet>\n");
    // The notice lies beside common.xsl and not beside the main sheet, so it is found only if
    // document() resolves the name against the imported file that holds the call.
    Write("Report 100% ok/parts/notice.xml", "<?xml version=\"1.0\"?>\n<Notice>(c) us</Notice>\n");
    Write("Report 100% ok/title.xml", "<?xml version=\"1.0\"?>\n<T>From beside the sheet</T>\n");
    // This file does exist, so the empty result for its name comes from the blank in the name and
    // not from a missing file.
    Write("Report 100% ok/title two.xml", "<?xml version=\"1.0\"?>\n<T>Not an address</T>\n");
    const std::string sheet =
        Write("Report 100% ok/OLTS Report.xsl",
              "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
              "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
              "<xsl:import href=\"parts/common.xsl\"/>\n<xsl:output method=\"xml\"/>\n"
              "<xsl:template match=\"/\"><r><xsl:value-of select=\"document('title.xml')/T\"/>|"
              "<xsl:value-of select=\"document('title two.xml')/T\"/><xsl:call-template name=\"legal\"/></r>"
              "</xsl:template>\n</xsl:stylesheet>\n");
    const std::string xmlPath = Write("report.xml", kDocument);
    ASSERT_EQ(Xsltproc({"-o", m_dir + "/theirs.xml", sheet, xmlPath}), 0);
    const std::string theirs = Read(m_dir + "/theirs.xml");
    // Pins what xsltproc itself gives before comparing with it; otherwise two outputs that both
    // lack the texts would count as equal. Nothing stands between the bar and the i element, where
    // the name with a blank was asked for.
    ASSERT_NE(theirs.find("<r>From beside the sheet|<i>(c) us</i></r>"), std::string::npos) << theirs;
    for (const std::string& name : {sheet, "file://" + sheet}) {
        SCOPED_TRACE(name);
        try {
            EXPECT_EQ(xml::StyleSheet(name).Apply(xmlPath), theirs);
        } catch (const xml::TransformError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// What another user plants in a shared folder, met as the style sheet, the document transformed,
// a style sheet imported, or a document read with document(): never followed to root's private
// file, never waited on, refused in words that say why, and nothing of it replaced.
TEST_F(XmlTransform, WhatAnotherUserPlantsIsRefusedInWordsAndNeverWaitedOn) {
    // Without root the test returns here and counts as passed, with nothing checked.
    if (::geteuid() != 0) return;   // only root can plant another user's things
    using Kind = testsupport::PlantedThing::Kind;
    // Root's private file: a document that would show in any output that read it.
    const std::string secret = "<?xml version=\"1.0\"?>\n<Report><Title>ROOTSECRET</Title></Report>\n";
    testsupport::PlantedFolder planted(m_dir, ".xml", secret);
    const std::string before = planted.Fingerprint();
    const std::string goodSheet = Write("good.xsl", Sheet("UTF-8", kHtmlBody));
    const std::string goodXml = Write("good.xml", kDocument);
    // The words of each refusal; "" where the file is read and then fails as no sheet or document.
    auto words = [](Kind kind) -> std::string {
        switch (kind) {
        case Kind::LinkToPrivate: return "Permission denied";
        case Kind::LinkToDevice:
        case Kind::Fifo:
        case Kind::Socket: return "Not a regular file";
        case Kind::Folder: return "Is a directory";
        case Kind::SparseFile: return "too large";
        case Kind::HardLink:
        case Kind::TheirFile: return "";
        }
        return {};
    };
    struct Reader {
        const char* what;
        std::function<std::string(const std::string&)> read;   // the output; throws TransformError
        bool refusedOnlyWhenUnsafe;   // document(): a file it cannot read is an empty node-set
    };
    // Four ways for a planted path to be met, each reduced to a function from path to output. The
    // last two write a small sheet that mentions the path and replace it for each planted thing,
    // so the path reaches the library through the sheet's text and not as an argument.
    const Reader readers[] = {
        {"the style sheet", [&](const std::string& p) { return xml::StyleSheet(p).Apply(goodXml); }, false},
        {"the document", [&](const std::string& p) { return xml::StyleSheet(goodSheet).Apply(p); }, false},
        {"an imported sheet",
         [&](const std::string& p) {
             const std::string sheet = Write("imports.xsl",
                                             "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                                             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n<xsl:import href=\"" +
                                                 p + "\"/>\n</xsl:stylesheet>\n");
             return xml::StyleSheet(sheet).Apply(goodXml);
         },
         false},
        {"document()",
         [&](const std::string& p) {
             const std::string sheet = Write("reads.xsl", Sheet("UTF-8", "<p><xsl:value-of select=\"document('" + p + "')\"/></p>"));
             return xml::StyleSheet(sheet).Apply(goodXml);
         },
         true},
    };
    // Opening a FIFO for reading can block until a writer appears, so the whole loop runs under a
    // time limit: a wait has to end as a failed test, not as a hanging one.
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            for (const Reader& r : readers) {
                SCOPED_TRACE(std::string(p.what) + ", as " + r.what);
                const std::string expected = words(p.kind);
                // These kinds must fail even through document(). A folder, a link to the private
                // file, or a file that is no document may instead count as an empty node-set
                // there.
                const bool unsafe = p.kind == Kind::LinkToDevice || p.kind == Kind::Fifo || p.kind == Kind::Socket ||
                                    p.kind == Kind::SparseFile;
                // A folder met as the style sheet has to fail, since the flag is false. Met
                // through document() it must not, as the flag is true and a folder is not in the
                // unsafe set; a FIFO fails in both places.
                const bool mustFail = !r.refusedOnlyWhenUnsafe || unsafe;
                try {
                    const std::string out = r.read(p.path);
                    EXPECT_FALSE(mustFail) << "no failure";
                    // Where output is allowed, it must still not show the private file, as with a
                    // link to it read through document().
                    EXPECT_EQ(out.find("ROOTSECRET"), std::string::npos);
                } catch (const xml::TransformError& e) {
                    const std::string message = e.what();
                    // The rule holds both ways: an exception where an empty node-set is expected
                    // is a failure too.
                    EXPECT_TRUE(mustFail) << message;
                    // The message has to name the planted path itself, also when it was reached
                    // through an import or document() in another sheet.
                    EXPECT_NE(message.find(p.path), std::string::npos) << message;
                    EXPECT_NE(message.find(expected), std::string::npos) << message;
                    EXPECT_EQ(message.find("ROOTSECRET"), std::string::npos) << message;
                }
            }
        }
    });
    // Compared once, after all readers have met all the things, so a change made by one of them
    // shows here without telling which.
    EXPECT_EQ(planted.Fingerprint(), before);
}

TEST_F(XmlTransform, AWriterThatRefusesEndsTheWriting) {
    const std::string xmlPath = Write("report.xml", kDocument);
    const xml::StyleSheet sheet(Write("sheet.xsl", Sheet("UTF-16", kHtmlBody)));
    int calls = 0;
    // A refusal by the writer surfaces as the same exception as other failures, so a caller cannot
    // take the cut-off output for a complete one.
    EXPECT_THROW(sheet.Apply(xmlPath,
                             [&](std::string_view) {
                                 ++calls;
                                 return false;
                             }),
                 xml::TransformError);
    // One call proves both that output was offered and that nothing more followed the refusal.
    EXPECT_EQ(calls, 1);
    // The same sheet goes on working.
    EXPECT_EQ(sheet.Apply(xmlPath).substr(0, 2), "\xFF\xFE");
}

}  // namespace
