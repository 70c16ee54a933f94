// Ledgerio: loading legacy files, its getters, and every refusal of file_Load. Files are made by
// the fixture writer (which shares no code with the reader); one hand-made golden file keeps
// docs/legacy-file-format.md, the writer and the reader in step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "LegacyFileWriter.h"
#include "ledgerio/ledgerio.h"
#include "testsupport/planted.h"
#include "testsupport/test_child.h"
#include "time_limit.h"

namespace {

using ledgerio_fixture::LegacyFileContent;

// Splits at white space and reads each piece as one base-16 number: "CD" becomes 205, and the cast
// keeps its bit pattern where char is signed.
std::string Hex(const char* text) {
    std::string out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    return out;
}
// Also writes runs of empty texts, since an empty text is nothing but its two zero length bytes:
// 12 of them are Zeros(24).
std::string Zeros(std::size_t n) { return std::string(n, '\0'); }
// Pads to the 21 bytes of a field. The text may have 20 bytes at most if a zero byte is to follow
// it; above 21 the unsigned subtraction would wrap to a huge count.
std::string Field(const std::string& text) { return text + Zeros(21 - text.size()); }

// The golden file, byte by byte as docs/legacy-file-format.md lays it out: an ORL file of one
// line. Its CRC was computed with Python's zlib.crc32 over the 346 bytes before it.
std::string GoldenFile() {
    std::string g;
    g += Hex("4C 45 44 47 45 52 0D 0A");   // 0: magic "LEDGER\r\n"
    g += Hex("01 00");                     // 8: version 1
    g += Hex("04 00 00 00");               // 10: group 4
    g += Hex("02 00 00 00");               // 14: type 2
    g += Hex("03 00 00 00");               // 18: origin 3
    g += Hex("CD 00 00 00");               // 22: file type 205 (ORL)
    g += Hex("D4 07 05 00 05 00");         // 26: 2004-05-05
    g += Hex("0E 00 03 00 09 00");         // 32: 14:03:09
    g += Hex("1E 05 00 00");               // 38: first wavelength 1310 nm
    g += Hex("00 00 00 00");               // 42: second wavelength 0 (none)
    g += Hex("04 00 2D 31 2E 35");         // 46: reference A to B, first: "-1.5"
    g += Hex("00 00 00 00 00 00");         //     the three other references, empty
    g += Hex("02 00 4A 31");               //     job number "J1"
    g += Zeros(12 * 2);                    //     company .. cable identifier: 12 empty texts
    g += Hex("02 00 6F 6B");               //     comments "ok"
    g += Zeros(9 * 2);                     //     location A .. custom text 2: 9 empty texts
    g += Hex("01 00 5A");                  //     custom text 3 "Z"
    g += Hex("01 00 0B 00");               //     1 line of 11 fields
    g += Field("F1") + Field("1550") + Field("-45.2") + Field("") + Field("-60.1");
    g += Zeros(5 * 21);                    //     fields 5 to 9, empty
    g += Field("c");                       //     field 10: comment
    g += Hex("AA B7 A5 FD");               //     CRC-32 0xFDA5B7AA
    return g;
}

// The same file as GoldenFile, stated as values for the writer. Whatever is not set here must come
// out of the writer as the golden bytes have it, the version, the date and the 11 fields per line
// included, so a change to the fixture's defaults shows up as a mismatch with GoldenFile.
LegacyFileContent GoldenContent() {
    LegacyFileContent s;
    s.group = 4;
    s.type = 2;
    s.origin = 3;
    s.fileType = 205;
    s.wavelengths[0] = 1310;
    s.wavelengths[1] = 0;
    s.refAB[0] = "-1.5";
    s.texts[ledgerio_fixture::JobNumber] = "J1";
    s.texts[ledgerio_fixture::Comments] = "ok";
    s.texts[ledgerio_fixture::CustomText3] = "Z";
    s.lines = {{"F1", "1550", "-45.2", "", "-60.1", "", "", "", "", "", "c"}};
    return s;
}

// Copies one field out as a string; strnlen keeps the read inside the field even if no zero byte
// ends it. The record pointer is used unchecked, so the tests that ask for a line out of range
// also require data_GetLinePTR to hand back a readable, empty record.
std::string FieldOf(int line, int k) {
    const LedgerioLineRecord* r = data_GetLinePTR(line);
    return std::string(r->field[k], strnlen(r->field[k], LEDGERIO_FIELD_SIZE));
}

// Gives each test a fresh folder and a library with nothing loaded. The loaded file is state
// shared by the whole process, reached through free functions, so without the clearing one test
// would see the file of the test before it.
class LedgerioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/ledgerio-test-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(tmpl));
        m_dir = tmpl;
        file_ClearMemoryOfIndex(0);
    }
    // remove_all also takes away what a test left behind unread, such as the FIFO or the file of
    // mode 0000: removing a name needs rights on the folder, not on the file.
    void TearDown() override {
        file_ClearMemoryOfIndex(0);
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string WriteBytes(const std::string& name, const std::string& bytes) const {
        const std::string p = Path(name);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is returned. Truncation lets a loop reuse one name for files of
        // differing length.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }
    std::string Write(const std::string& name, const LegacyFileContent& content) const {
        return WriteBytes(name, ledgerio_fixture::Serialize(content));
    }

    std::string m_dir;
};

// Compares the writer with the hand-made bytes first and only then loads those bytes, so a failure
// tells whether the writer or the reader has left the layout.
TEST_F(LedgerioTest, GoldenFileMatchesTheWriterAndLoads) {
    // 46 fixed bytes, 65 of texts (28 lengths of 2 bytes and 9 bytes of content), 4 of counts, 11
    // * 21 = 231 of the line, and 4 of CRC.
    ASSERT_EQ(350u, GoldenFile().size());
    EXPECT_EQ(GoldenFile(), ledgerio_fixture::Serialize(GoldenContent()));

    const std::string path = WriteBytes("golden.dat", GoldenFile());
    ASSERT_EQ(LEDGERIO_OK, file_Load(path.c_str()));
    int32_t group = 0, type = 0, origin = 0;
    ASSERT_EQ(0, file_GetGroupTypeOrigin(path.c_str(), &group, &type, &origin));
    EXPECT_EQ(4, group);
    EXPECT_EQ(2, type);
    EXPECT_EQ(3, origin);
    EXPECT_EQ(205, data_GetFileType());
    // Items are numbered from 1 across both getters: 1 to 3 are year, month and day, 4 to 6 hour,
    // minute and second. Hence the index item - 1 in both loops.
    const int16_t expectedDate[] = {2004, 5, 5, 14, 3, 9};
    for (int item = 1; item <= 3; ++item) EXPECT_EQ(expectedDate[item - 1], data_GetDateItemOfAcquisition(item));
    for (int item = 4; item <= 6; ++item) EXPECT_EQ(expectedDate[item - 1], data_GetTimeItemOfAcquisition(item));
    EXPECT_EQ(1310, data_GetBisweepWavelength(0));
    EXPECT_EQ(0, data_GetBisweepWavelength(1));
    EXPECT_STREQ("-1.5", data_GetBisweepRefAB(0));
    EXPECT_STREQ("", data_GetBisweepRefBA(1));
    EXPECT_STREQ("J1", data_GetJobNumber());
    EXPECT_STREQ("ok", data_GetComments());
    EXPECT_STREQ("Z", data_GetCustomText(3));
    EXPECT_STREQ("", data_GetCompanyName());
    ASSERT_EQ(1, data_GetNbOfLines());
    EXPECT_EQ("F1", FieldOf(0, 0));
    EXPECT_EQ("1550", FieldOf(0, 1));
    EXPECT_EQ("-45.2", FieldOf(0, 2));
    EXPECT_EQ("", FieldOf(0, 3));
    EXPECT_EQ("-60.1", FieldOf(0, 4));
    EXPECT_EQ("c", FieldOf(0, 10));
}

// What a file may hold comes back unchanged: every text at its bound, the widest lines, group 3,
// type 0, unknown file types, markers, empty fields, unit suffixes and full 20-byte fields.
TEST_F(LedgerioTest, EverythingTheLayoutAllowsComesBack) {
    // The numbers are ones no real measurement would carry, such as month 13 or a negative
    // wavelength: the reader checks structure, not meaning, and must hand them back as they are.
    LegacyFileContent s;
    s.group = 3;
    s.type = 0;
    s.origin = -7;
    s.fileType = 4711;
    s.date[0] = -1;
    s.date[1] = 13;
    s.date[5] = 32767;
    s.wavelengths[0] = -5;
    s.wavelengths[1] = 2147483647;
    s.refAB[0] = std::string(20, 'r');
    s.refAB[1] = "----";
    s.refBA[0] = "++++";
    s.refBA[1] = "-10.25 dBm";
    // Each text gets its own letter, 'A' to 'X' for the 24 of them, so a getter that returned its
    // neighbour's text would fail.
    for (int i = 0; i < ledgerio_fixture::HeaderTextCount; ++i)
        s.texts[i] = std::string(i == ledgerio_fixture::Comments ? 1023 : 255, static_cast<char>('A' + i));
    s.texts[ledgerio_fixture::CableId] = "\xC3\xA9t\xC3\xA9 \x01\xFF";   // any non-zero byte
    s.fieldsPerLine = 16;
    // Rows may be shorter than fieldsPerLine, and one is empty; the missing fields are expected
    // back as empty ones. The 20 x's fill a field up to its closing zero byte.
    s.lines = {{"F1", "12.5 uW", "----", "++++", "", "3.2", std::string(20, 'x')},
               {},
               {"F3", "0.9 mW", "", "", "", "", "", "", "", "", "comment", "", "", "", "", "last"}};
    const std::string path = Write("all.dat", s);
    ASSERT_EQ(LEDGERIO_OK, file_Load(path.c_str()));

    // `type` starts at 1 because the expected value is 0: a call that left it alone would be
    // noticed.
    int32_t group = 0, type = 1, origin = 0;
    ASSERT_EQ(0, file_GetGroupTypeOrigin(path.c_str(), &group, &type, &origin));
    EXPECT_EQ(3, group);
    EXPECT_EQ(0, type);
    EXPECT_EQ(-7, origin);
    EXPECT_EQ(4711, data_GetFileType());
    EXPECT_EQ(-1, data_GetDateItemOfAcquisition(1));
    EXPECT_EQ(13, data_GetDateItemOfAcquisition(2));
    EXPECT_EQ(32767, data_GetTimeItemOfAcquisition(6));
    EXPECT_EQ(-5, data_GetBisweepWavelength(0));
    EXPECT_EQ(2147483647, data_GetBisweepWavelength(1));
    EXPECT_EQ(s.refAB[0], data_GetBisweepRefAB(0));
    EXPECT_STREQ("----", data_GetBisweepRefAB(1));
    EXPECT_STREQ("++++", data_GetBisweepRefBA(0));
    EXPECT_STREQ("-10.25 dBm", data_GetBisweepRefBA(1));
    // The order must be that of the fixture's text indices, because the loop below pairs
    // getters[i] with s.texts[i]. The lambdas bind the index of the custom titles and texts, so
    // that all entries can be called without arguments.
    const std::function<const char*()> getters[] = {
        data_GetJobNumber, data_GetCompanyName, data_GetCustomerName, data_GetMaintenanceReason,
        data_GetSerialNumberA, data_GetSerialNumberB, data_GetModelNameA, data_GetModelNameB,
        data_GetUsernameA, data_GetUsernameB, data_GetCableCode, data_GetCableType, data_GetCableId,
        data_GetComments, data_GetLocationA, data_GetLocationB,
        [] { return data_GetCustomTitle(0); }, [] { return data_GetCustomTitle(1); },
        [] { return data_GetCustomTitle(2); }, [] { return data_GetCustomTitle(3); },
        [] { return data_GetCustomText(0); }, [] { return data_GetCustomText(1); },
        [] { return data_GetCustomText(2); }, [] { return data_GetCustomText(3); },
    };
    for (int i = 0; i < ledgerio_fixture::HeaderTextCount; ++i) {
        // Adds i to a failure message, which otherwise would not tell which text differed.
        SCOPED_TRACE(i);
        EXPECT_EQ(s.texts[i], getters[i]());
    }
    ASSERT_EQ(3, data_GetNbOfLines());
    EXPECT_EQ("12.5 uW", FieldOf(0, 1));
    EXPECT_EQ("----", FieldOf(0, 2));
    EXPECT_EQ("", FieldOf(0, 4));
    EXPECT_EQ(std::string(20, 'x'), FieldOf(0, 6));
    EXPECT_EQ("", FieldOf(1, 0));
    EXPECT_EQ("F3", FieldOf(2, 0));
    EXPECT_EQ("comment", FieldOf(2, 10));
    // Records lie 16 fields apart: the last field of the last line is there too.
    EXPECT_STREQ("last", reinterpret_cast<const char*>(data_GetLinePTR(2)) + 15 * LEDGERIO_FIELD_SIZE);
}

// The largest file the bounds allow loads; its size is the cap of the document.
TEST_F(LedgerioTest, TheLargestFileLoads) {
    // Sets every length and count to its maximum at once, so that no bound in the reader can be
    // lower than the layout allows without this test failing.
    LegacyFileContent s;
    for (auto& r : {&s.refAB[0], &s.refAB[1], &s.refBA[0], &s.refBA[1]}) *r = std::string(20, 'r');
    for (int i = 0; i < ledgerio_fixture::HeaderTextCount; ++i)
        s.texts[i] = std::string(i == ledgerio_fixture::Comments ? 1023 : 255, 't');
    s.fieldsPerLine = 16;
    // 65535 is the largest count its 16 bits can hold, and 16 the most fields in a line.
    s.lines.assign(65535, std::vector<std::string>(16, std::string(20, 'f')));
    const std::string bytes = ledgerio_fixture::Serialize(s);
    // The lines take 65535 * 336 = 22019760 bytes, the texts 7024 with their lengths, and the
    // fixed part, counts and CRC 54. As a literal, the sum does not move along with the reader's
    // constants.
    ASSERT_EQ(22026838u, bytes.size());
    const std::string path = WriteBytes("largest.dat", bytes);
    ASSERT_EQ(LEDGERIO_OK, file_Load(path.c_str()));
    EXPECT_EQ(65535, data_GetNbOfLines());
    // The last line and a field near its end, so the record stride has to be right over the whole
    // file.
    EXPECT_EQ(std::string(20, 'f'), FieldOf(65534, 10));

    // One byte more, anywhere, is refused before anything is read.
    const std::string bigger = Path("bigger.dat");
    const int fd = ::open(bigger.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // One more than the size asserted above. The file is all zeros and has no magic, so the code
    // expected below also shows that the size is judged before the content.
    ASSERT_EQ(0, ::ftruncate(fd, 22026839));   // sparse: no data is written
    ::close(fd);
    EXPECT_EQ(LEDGERIO_E_TOO_LARGE, file_Load(bigger.c_str()));
    // The largest file was still loaded before this refusal; a failed load drops it too.
    EXPECT_EQ(0, data_GetNbOfLines());
}

// Each damaged or foreign file is refused with its own code, and leaves nothing loaded: not the
// file loaded before either.
TEST_F(LedgerioTest, DamagedFilesAreRefusedWithTheirCodesAndChangeNothing) {
    const std::string good = ledgerio_fixture::Serialize(GoldenContent());
    // Changes the content and serializes it anew, so the CRC fits the changed file. Only so can a
    // case get past the CRC to the checks for zero bytes, or, by setting `crc` itself, fail on the
    // CRC alone.
    auto withChange = [](std::function<void(LegacyFileContent&)> change) {
        LegacyFileContent s = GoldenContent();
        change(s);
        return ledgerio_fixture::Serialize(s);
    };
    // Overwrites bytes in the finished file and leaves its CRC as it was. The replacement is as
    // long as what it replaces, so all later offsets stay put.
    auto patched = [&](std::size_t offset, const std::string& bytes) {
        std::string b = good;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    // The expected codes follow the order of the reader's checks. A first text length of FF FF is
    // 65535, over the bound of 20, and is refused for that before the bytes left are looked at. A
    // line count of 2 asks for 462 bytes where 235 are left; a count of 0 leaves 235 where only
    // the 4 of the CRC may remain. Offset 300 falls inside the line's fields and changes no
    // length, so only the CRC notices it.
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } const cases[] = {
        {"empty file", "", LEDGERIO_E_SIZE},
        {"beginning of the magic only", "LEDG", LEDGERIO_E_SIZE},
        {"short foreign file", "abc", LEDGERIO_E_MAGIC},
        {"wrong magic", patched(0, "LEDGER\n\n"), LEDGERIO_E_MAGIC},
        {"magic and no version", good.substr(0, 9), LEDGERIO_E_SIZE},
        {"unknown version", withChange([](auto& s) { s.version = 2; }), LEDGERIO_E_VERSION},
        {"version 0", withChange([](auto& s) { s.version = 0; }), LEDGERIO_E_VERSION},
        {"truncated in the fixed part", good.substr(0, 40), LEDGERIO_E_SIZE},
        {"truncated in the texts", good.substr(0, 60), LEDGERIO_E_SIZE},
        {"truncated in the lines", good.substr(0, 200), LEDGERIO_E_SIZE},
        {"CRC cut short", good.substr(0, good.size() - 1), LEDGERIO_E_SIZE},
        {"a trailing byte", good + '\0', LEDGERIO_E_SIZE},
        {"huge line count", withChange([](auto& s) { s.lineCount = 65535; }), LEDGERIO_E_SIZE},
        {"line count one too many", withChange([](auto& s) { s.lineCount = 2; }), LEDGERIO_E_SIZE},
        {"line count one too few", withChange([](auto& s) { s.lineCount = 0; }), LEDGERIO_E_SIZE},
        {"huge text length", patched(46, Hex("FF FF")), LEDGERIO_E_TEXT_BOUND},
        {"reference text over 20 bytes", withChange([](auto& s) { s.refBA[1] = std::string(21, '1'); }),
         LEDGERIO_E_TEXT_BOUND},
        {"header text over 255 bytes",
         withChange([](auto& s) { s.texts[ledgerio_fixture::LocationB] = std::string(256, 'l'); }),
         LEDGERIO_E_TEXT_BOUND},
        {"comments over 1023 bytes",
         withChange([](auto& s) { s.texts[ledgerio_fixture::Comments] = std::string(1024, 'c'); }),
         LEDGERIO_E_TEXT_BOUND},
        {"10 fields per line", withChange([](auto& s) { s.fieldsPerLine = 10; s.lines[0].resize(10); }),
         LEDGERIO_E_FIELD_COUNT},
        {"17 fields per line", withChange([](auto& s) { s.fieldsPerLine = 17; }), LEDGERIO_E_FIELD_COUNT},
        {"0 fields and no line", withChange([](auto& s) { s.fieldsPerLine = 0; s.lines.clear(); }),
         LEDGERIO_E_FIELD_COUNT},
        {"wrong CRC", withChange([](auto& s) { s.crc = 0x3FA5946E; }), LEDGERIO_E_CRC},
        {"a flipped byte in a field", patched(300, "\x01"), LEDGERIO_E_CRC},
        {"a flipped date byte", patched(27, "\x08"), LEDGERIO_E_CRC},
        {"a text holding a zero byte",
         withChange([](auto& s) { s.texts[ledgerio_fixture::CableType] = std::string("a\0b", 3); }),
         LEDGERIO_E_TEXT_NUL},
        {"a field without its zero byte", withChange([](auto& s) { s.lines[0][4] = std::string(21, '9'); }),
         LEDGERIO_E_FIELD_NUL},
        {"the last field without its zero byte",
         withChange([](auto& s) { s.lines[0][10] = std::string(21, 'z'); }), LEDGERIO_E_FIELD_NUL},
    };

    // A job number of its own tells this file from the damaged ones, which are all made from the
    // golden content.
    LegacyFileContent before = GoldenContent();
    before.texts[ledgerio_fixture::JobNumber] = "loaded before";
    const std::string beforePath = Write("before.dat", before);
    ASSERT_EQ(LEDGERIO_OK, file_Load(beforePath.c_str()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded again in every round, so the empty values checked below are the work of this
        // refusal and not of an earlier one.
        ASSERT_EQ(LEDGERIO_OK, file_Load(beforePath.c_str()));
        const std::string path = WriteBytes("damaged.dat", c.bytes);
        EXPECT_EQ(c.code, file_Load(path.c_str()));
        EXPECT_STRNE("", file_GetErrorText(c.code));
        EXPECT_STREQ("", data_GetJobNumber());
        EXPECT_EQ(0, data_GetNbOfLines());
        EXPECT_EQ("", FieldOf(0, 0));
        // The outputs start at -1, a value the golden file does not hold, to show that a call
        // returning 1 leaves them untouched. Neither the refused path nor the one loaded before
        // may be known any longer.
        int32_t group = -1, type = -1, origin = -1;
        EXPECT_EQ(1, file_GetGroupTypeOrigin(path.c_str(), &group, &type, &origin));
        EXPECT_EQ(1, file_GetGroupTypeOrigin(beforePath.c_str(), &group, &type, &origin));
        EXPECT_EQ(-1, group);
    }

    // Not a file at all.
    ASSERT_EQ(LEDGERIO_OK, file_Load(beforePath.c_str()));
    EXPECT_EQ(LEDGERIO_E_OPEN, file_Load(Path("missing.dat").c_str()));
    EXPECT_EQ(0, data_GetNbOfLines());
    EXPECT_EQ(LEDGERIO_E_OPEN, file_Load(""));
    EXPECT_EQ(LEDGERIO_E_OPEN, file_Load(nullptr));
    // A folder exists and could be opened, but is not a regular file.
    EXPECT_EQ(LEDGERIO_E_OPEN, file_Load(m_dir.c_str()));
    const std::string fifo = Path("fifo.dat");
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait without end; the
    // load has to refuse it by its type.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(LEDGERIO_E_OPEN, file_Load(fifo.c_str()));
    EXPECT_STREQ("", data_GetJobNumber());
}

// Every prefix of a file and every single flipped byte is refused.
TEST_F(LedgerioTest, EveryTruncationAndEveryFlippedByteIsRefused) {
    // The whole golden file is the valid neighbour of all these inputs: each differs from it by
    // its length or by one byte.
    const std::string good = GoldenFile();
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string path = WriteBytes("cut.dat", good.substr(0, n));
        // A prefix holds no wrong value, only too few bytes, so the code is the same at each
        // length: 0 to 7 match the magic as far as they go, 8 and 9 lack the version, and 346 to
        // 349 lack part of the CRC.
        ASSERT_EQ(LEDGERIO_E_SIZE, file_Load(path.c_str())) << "length " << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string b = good;
        b[i] = static_cast<char>(b[i] ^ 0x10);
        const std::string path = WriteBytes("flipped.dat", b);
        // Only success is ruled out, because the code depends on which byte is hit: byte 8 makes
        // the version 17, byte 113 makes 27 fields per line, and a byte inside a field is left to
        // the CRC.
        ASSERT_NE(LEDGERIO_OK, file_Load(path.c_str())) << "byte " << i;
    }
    EXPECT_EQ(0, data_GetNbOfLines());
}

// A file its user may not read is refused (run without root's powers, which read anything).
TEST_F(LedgerioTest, AnUnreadableFileIsRefused) {
    // A true result means that the rest of the test has been dealt with, so this run must stop
    // here and not repeat it with root's powers.
    if (testsupport::RanRestUnprivileged()) return;
    const std::string path = Write("secret.dat", GoldenContent());
    ASSERT_EQ(0, ::chmod(path.c_str(), 0000));
    EXPECT_EQ(LEDGERIO_E_OPEN, file_Load(path.c_str()));
    EXPECT_EQ(0, data_GetNbOfLines());
}

// Covers two ways to get an empty answer: an argument out of range while a file is loaded, and any
// argument once the memory has been cleared.
TEST_F(LedgerioTest, WithNothingLoadedTheGettersGiveEmptyValues) {
    const std::string path = WriteBytes("golden.dat", GoldenFile());
    ASSERT_EQ(LEDGERIO_OK, file_Load(path.c_str()));
    // 4 is the group of the golden file. The getters below still run with that file loaded.
    EXPECT_EQ(0, file_SetGroupFilter(4));
    EXPECT_EQ(0, file_SetCurrentIndex(1));
    // Arguments out of range, with a file loaded.
    EXPECT_STREQ("", data_GetCustomTitle(4));
    EXPECT_STREQ("", data_GetCustomText(-1));
    EXPECT_STREQ("", data_GetBisweepRefAB(2));
    EXPECT_EQ(0, data_GetBisweepWavelength(2));
    // The file does hold an item 4, the hour 14, but the date getter answers for 1 to 3 only;
    // likewise the time getter below refuses item 3, the day.
    EXPECT_EQ(0, data_GetDateItemOfAcquisition(4));
    EXPECT_EQ(0, data_GetTimeItemOfAcquisition(3));
    EXPECT_EQ("", FieldOf(1, 0));
    // A negative line must be caught as well as one past the end, before it is used to compute an
    // address.
    EXPECT_EQ("", FieldOf(-1, 10));

    EXPECT_EQ(0, file_ClearMemoryOfIndex(0));
    EXPECT_STREQ("", data_GetJobNumber());
    EXPECT_STREQ("", data_GetCustomText(3));
    EXPECT_EQ(0, data_GetFileType());
    EXPECT_EQ(0, data_GetNbOfLines());
    EXPECT_EQ(0, data_GetDateItemOfAcquisition(1));
    EXPECT_EQ("", FieldOf(0, 0));
    int32_t group = -1, type = -1, origin = -1;
    // The path was loaded successfully a moment ago; clearing makes the library forget it, so the
    // call returns 1 and writes nothing.
    EXPECT_EQ(1, file_GetGroupTypeOrigin(path.c_str(), &group, &type, &origin));
    EXPECT_EQ(-1, group);
}

// Runs the writer as a separate program on a text description and expects the golden bytes, then
// checks the parser of such descriptions directly for escapes and for an unknown key.
TEST_F(LedgerioTest, TheCommandLineWriterWritesTheDescribedFile) {
    const std::string description = Path("golden.txt");
    // Keys and values are separated by tabs, and two tabs in a row make an empty field. The line
    // therefore has 11 fields, with "c" as the last, field 10.
    std::ofstream(description) << "# the golden file\n"
                                  "group\t4\ntype\t2\norigin\t3\nfiletype\t205\n"
                                  "wavelengths\t1310\t0\n"
                                  "RefAB0\t-1.5\n"
                                  "JobNumber\tJ1\nComments\tok\nCustomText3\tZ\n"
                                  "line\tF1\t1550\t-45.2\t\t-60.1\t\t\t\t\t\tc\n";
    const std::string out = Path("golden.dat");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, execl returns only if it fails. _exit then ends the child at once, without
    // running the exit handlers or flushing the buffers it inherited from the test program; 127
    // arrives below as a failed status.
    if (child == 0) {
        ::execl(LEDGERIO_WRITE_PATH, LEDGERIO_WRITE_PATH, description.c_str(), out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // killed by a signal fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(out, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(GoldenFile(), bytes.str());

    std::istringstream escapes("CableId\ta\\tb\\x01\\\\\nline\t\\x41\\x42\n");
    const LegacyFileContent s = ledgerio_fixture::ParseDescription(escapes);
    EXPECT_EQ("a\tb\x01\\", s.texts[ledgerio_fixture::CableId]);
    EXPECT_EQ("AB", s.lines.at(0).at(0));
    // The first line is a known key, so the exception has to come from the second.
    std::istringstream bad("fields\t11\nnonsense\t1\n");
    EXPECT_THROW(ledgerio_fixture::ParseDescription(bad), std::invalid_argument);
}

// Root's private file, as the tests of other users' things plant it: a cable of root's own.
LegacyFileContent RootsContent() {
    // Differs from TheirContent in both the job number and the number of lines, 7 against 1, so
    // either one betrays which file was loaded.
    LegacyFileContent s = GoldenContent();
    s.texts[ledgerio_fixture::JobNumber] = "root's private job";
    s.lines = {{"R1"}, {"R2"}, {"R3"}, {"R4"}, {"R5"}, {"R6"}, {"R7"}};
    return s;
}

// Keeps the single line of the golden content; the race below relies on that count.
LegacyFileContent TheirContent() {
    LegacyFileContent s = GoldenContent();
    s.texts[ledgerio_fixture::JobNumber] = "their job";
    return s;
}

// What another user plants in a shared folder (as /tmp) is loaded only when it is their own
// regular file, which is no harm to read: their link to root's private file is not followed, a
// device, FIFO, socket or folder is refused at once without being opened, and their sparse file
// of 1 TiB is refused by the bound before anything is read. Nothing planted changes.
TEST_F(LedgerioTest, WhatAnotherUserPlantsInASharedFolderIsNeitherFollowedNorWaitedOn) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    testsupport::PlantedFolder planted(m_dir, ".dat", ledgerio_fixture::Serialize(RootsContent()));
    // A legacy file of their own, beside the planted things.
    const std::string theirs = planted.SharedFolder() + "/theirs.dat";
    ledgerio_fixture::WriteFile(TheirContent(), theirs);
    // The test runs as root, so the file just written is root's until it is handed over. Only then
    // does loading it show that another user's regular file is accepted.
    ASSERT_EQ(0, ::chown(theirs.c_str(), testsupport::PlanterUid(), testsupport::PlanterUid()));
    using Kind = testsupport::PlantedThing::Kind;
    // Kinds that are regular files are opened and fail on their content, and the sparse one on its
    // size. The default stands for the remaining kinds, which are refused as not openable.
    auto expected = [](Kind kind) {
        switch (kind) {
        case Kind::HardLink:
        case Kind::TheirFile: return LEDGERIO_E_MAGIC;   // read: their bytes are no legacy file
        case Kind::SparseFile: return LEDGERIO_E_TOO_LARGE;
        default: return LEDGERIO_E_OPEN;
        }
    };
    // Taken before the loads and compared after them, so a load that altered a planted thing would
    // show.
    const std::string before = planted.Fingerprint();
    // Without the limit, a load that waited on a FIFO would hang the whole test run instead of
    // failing this test.
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            // With their file loaded first, the empty values below show that the refused load
            // cleared it.
            ASSERT_EQ(LEDGERIO_OK, file_Load(theirs.c_str()));
            EXPECT_EQ(expected(p.kind), file_Load(p.path.c_str()));
            EXPECT_EQ(0, data_GetNbOfLines());
            EXPECT_STREQ("", data_GetJobNumber());
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);
    // The counterpart to the refusals: the same folder and the same owner, but a regular legacy
    // file, so the refusals are not aimed at the folder as such.
    ASSERT_EQ(LEDGERIO_OK, file_Load(theirs.c_str()));
    EXPECT_STREQ("their job", data_GetJobNumber());
    // Root's own file, by its own name, loads.
    ASSERT_EQ(LEDGERIO_OK, file_Load(planted.SecretFile().c_str()));
    EXPECT_EQ(7, data_GetNbOfLines());
}

// Another user keeps exchanging their legacy file in a shared folder with their link to root's
// private one while root loads the name: not one load reads root's file.
TEST_F(LedgerioTest, AnotherUserRacingTheirFileAndTheirLinkNeverLeadsALoadToRootsFile) {
    // Stands before the root check and before anything is planted, so a run that served as the
    // racer ends here and builds no folders of its own.
    if (testsupport::NameRacer::RanAsRacer()) return;
    if (::geteuid() != 0) return;
    testsupport::PlantedFolder planted(m_dir, ".dat", ledgerio_fixture::Serialize(RootsContent()));
    const uid_t them = testsupport::PlanterUid();
    const std::string file = planted.SharedFolder() + "/cable.dat", link = planted.SharedFolder() + "/cable-link.dat";
    ledgerio_fixture::WriteFile(TheirContent(), file);
    ASSERT_EQ(0, ::chown(file.c_str(), them, them));
    ASSERT_EQ(0, ::symlink(planted.SecretFile().c_str(), link.c_str()));
    // lchown changes the owner of the link itself. chown would follow the link and give root's
    // private file away, and the test would no longer be about a file of root's.
    ASSERT_EQ(0, ::lchown(link.c_str(), them, them));

    // A default that keeps the test short; the environment variable allows a longer race without a
    // rebuild.
    long rounds = 400;
    if (const char* r = std::getenv("OLTS_RACE_ROUNDS")) rounds = std::atol(r);
    long loads = 0, rootsLoads = 0;
    {
        testsupport::NameRacer racer({{file, link}}, m_dir);
        WithinTimeLimit([&] {
            for (long i = 0; i < rounds; ++i) {
                // A refusal is a fair outcome here, since the name may be the link at that moment.
                // Only loads that succeed are examined.
                if (file_Load(file.c_str()) != LEDGERIO_OK) continue;
                ++loads;
                // The comparison adds 1 for a load whose job number or line count is not that of
                // TheirContent. Checking both would also catch a mixture of the two files.
                rootsLoads += std::string(data_GetJobNumber()) != "their job" || data_GetNbOfLines() != 1;
            }
        });
        // The exchanges are ended before their number is printed, and the racer must report that
        // it ran without trouble.
        EXPECT_EQ(racer.Finish(), 0);
        std::cout << rounds << " loads against " << racer.Rounds() << " exchanges: " << loads
                  << " loaded their file\n";
    }
    // A single such load fails the test, however many of the others were right or refused.
    EXPECT_EQ(rootsLoads, 0) << "loads that read root's file through the other user's link";
}

}  // namespace
