// The firmware file check against files made by outside tools: objcopy's and srec_cat's Intel
// HEX records, trailers written by make_firmware.py (Python's binascii CRC), and each kind of
// damage refused with its code. The file reader's bounds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "FirmwareFile.h"
#include "firmware_fixtures.h"
#include "system/crc16.h"
#include "testsupport/planted.h"
#include "time_limit.h"

using namespace probedrive;
using fwtest::Folder;

namespace {

HRESULT Check(const std::string& text, FirmwareTrailer* out = nullptr) {
    FirmwareTrailer trailer;
    const HRESULT hr = CheckFirmwareImage(text, trailer);
    if (out) *out = trailer;
    return hr;
}

TEST(FirmwareCrc, PublishedCheckValuesAndPythonsCrcHqx) {
    EXPECT_EQ(sys::Crc16Ccitt("123456789", 9), 0x29B1);
    EXPECT_EQ(sys::Crc16Ccitt("", 0), 0xFFFF);
    // The same CRC as binascii.crc_hqx(data, 0xFFFF) over a block of random bytes.
    Folder folder;
    const std::string data = fwtest::RandomBytes(5000, 3);
    fwtest::WriteAll(folder / "data", data);
    const std::string script = "import binascii,sys; open(sys.argv[2],'w').write('%d' % "
                               "binascii.crc_hqx(open(sys.argv[1],'rb').read(), 0xFFFF))";
    ASSERT_EQ(fwtest::Run(OLTS_PYTHON3, {"-c", script, folder / "data", folder / "crc"}), 0);
    EXPECT_EQ(std::to_string(sys::Crc16Ccitt(data.data(), data.size())), fwtest::ReadAll(folder / "crc"));
}

TEST(FirmwareHex, DigitsOfEitherCaseAndNothingElse) {
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::uint32_t d = 0;
    EXPECT_TRUE(ParseHexByte("1F", b));
    EXPECT_EQ(b, 0x1F);
    EXPECT_TRUE(ParseHexByte("a0", b));
    EXPECT_EQ(b, 0xA0);
    EXPECT_TRUE(ParseHexWord("29b1", w));
    EXPECT_EQ(w, 0x29B1);
    EXPECT_TRUE(ParseHexDword("FFFFFFFF", d));
    EXPECT_EQ(d, 0xFFFFFFFFu);
    for (const char* bad : {"1G", " 1", "1", "123", "", "0x"}) {
        b = 7;
        EXPECT_FALSE(ParseHexByte(bad, b)) << bad;
        EXPECT_EQ(b, 7);
    }
    EXPECT_FALSE(ParseHexWord("29B", w));
    EXPECT_FALSE(ParseHexWord("29B1 ", w));
    EXPECT_FALSE(ParseHexDword("FFFFFFF-", d));
}

TEST(FirmwareFile, ImagesOfObjcopyAndSrecCatPass) {
    Folder folder;
    // 70000 bytes cross 64 KiB: objcopy writes an extended segment address record (type 02).
    for (std::size_t size : {std::size_t(1), std::size_t(16), std::size_t(1000), std::size_t(70000)}) {
        const std::string data = fwtest::RandomBytes(size, static_cast<unsigned>(size));
        const std::string name = "image" + std::to_string(size);
        const std::string hex = folder.Objcopy(data, name + ".hex");
        const std::string converted =
            folder.SrecCat(hex, name + "-srec.hex", {"-output_block_size", "32", "-line-termination", "crlf"});
        for (const std::string& records : {hex, converted}) {
            const std::string file = folder.Firmware(records, name + ".fw", {"V=HLTv0.4.0.0", "sum"});
            FirmwareTrailer trailer;
            EXPECT_EQ(Check(fwtest::ReadAll(file), &trailer), S_OK) << records;
            EXPECT_EQ(trailer.V, "HLTv0.4.0.0");
            // What the records hold is the data: srec_cat reads the firmware file back to it.
            ASSERT_EQ(fwtest::Run(SREC_CAT_PATH, {file, "-intel", "-o", folder / "back.bin", "-binary"}), 0);
            EXPECT_EQ(fwtest::ReadAll(folder / "back.bin"), data);
        }
    }
    // objcopy's type-02 record is there, and was checked.
    EXPECT_NE(fwtest::ReadAll(folder / "image70000.hex").find(":020000021000EC"), std::string::npos);
}

struct TrailerCase {
    const char* what;
    std::vector<std::string> lines;   // make_firmware.py's arguments
    HRESULT expected;
    std::map<char, std::string> fields;   // the fields not empty, checked when expected is S_OK
};

TEST(FirmwareTrailer, KeysValuesAndChecksums) {
    Folder folder;
    const std::string hex = folder.Objcopy(fwtest::RandomBytes(40), "records.hex");
    const std::vector<TrailerCase> cases = {
        {"a version alone", {"V=HLTv0.4.0.0", "sum"}, S_OK, {{'V', "HLTv0.4.0.0"}}},
        {"O 1F", {"O=1F", "sum"}, S_OK, {{'O', "31"}}},
        {"O FFFFFFFF", {"O=FFFFFFFF", "sum"}, S_OK, {{'O', "-1"}}},
        {"O reads its first eight digits", {"O=000000101234", "sum"}, S_OK, {{'O', "16"}}},
        {"I A", {"I=A", "sum"}, S_OK, {{'I', "10"}}},
        {"every key, texts cut",
         {"V=0123456789ABCDEFGH", "N=NAME-12345678", "C=ff", "M=7", "B=", "I=12", "sum"}, S_OK,
         {{'V', "0123456789ABCDE"}, {'N', "NAME-1234"}, {'I', "18"}, {'C', "255"}, {'M', "7"}, {'B', "0"}}},
        {"lower-case keys, digits and CRCs", {"--lower", "v=x1", "o=1f", "i=a", "sum"}, S_OK,
         {{'V', "x1"}, {'O', "31"}, {'I', "10"}}},
        {"a checksum line before any key carries FFFF", {"sum", "V=1", "sum"}, S_OK, {{'V', "1"}}},
        {"lines without - or * at 9 are not checked", {"raw:# built 2010-03-01", "raw:", "V=2", "sum"}, S_OK,
         {{'V', "2"}}},
        {"no key line", {"sum"}, E_FIRMWARE_MALFORMED, {}},
        {"no checksum line", {"V=1"}, E_FIRMWARE_MALFORMED, {}},
        {"no trailer", {}, E_FIRMWARE_MALFORMED, {}},
        {"an unknown key", {"X=1", "sum"}, E_FIRMWARE_UNKNOWN_KEY, {}},
        {"not hexadecimal where digits belong", {"O=1G", "sum"}, E_FIRMWARE_CHECKSUM, {}},
        {"a running CRC that misses a key", {"V=1", "sum=FFFF"}, E_FIRMWARE_CHECKSUM, {}},
        {"a running CRC that is not hexadecimal", {"V=1", "sum=12G4"}, E_FIRMWARE_CHECKSUM, {}},
        {"a line CRC that is not hexadecimal", {"raw:QRV-FW-01-V1XXXX", "sum"}, E_FIRMWARE_CHECKSUM, {}},
        {"a key line of 14 characters", {"raw:QRV-FW-01-V123", "sum"}, E_FIRMWARE_MALFORMED, {}},
        {"a checksum line of 17 characters", {"V=1", "raw:QRV-FW-01*FFFF123"}, E_FIRMWARE_MALFORMED, {}},
        {"LF-only trailer lines", {"--eol", "lf", "V=1", "sum"}, E_FIRMWARE_MALFORMED, {}},
        {"a record after the end-of-file record", {"V=1", "sum", "raw::00000001FF"}, E_FIRMWARE_MALFORMED, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TrailerCase& c = cases[i];
        const std::string file = folder.Firmware(hex, "case" + std::to_string(i), c.lines);
        FirmwareTrailer trailer;
        EXPECT_EQ(Check(fwtest::ReadAll(file), &trailer), c.expected) << c.what;
        if (c.expected != S_OK) continue;
        const std::map<char, std::string> got = {{'V', trailer.V}, {'N', trailer.N}, {'O', trailer.O},
                                                 {'I', trailer.I}, {'C', trailer.C}, {'M', trailer.M},
                                                 {'B', trailer.B}};
        for (const auto& [key, value] : got) {
            const auto expected = c.fields.find(key);
            EXPECT_EQ(value, expected == c.fields.end() ? std::string() : expected->second) << c.what << " " << key;
        }
    }
}

// The position of the n-th occurrence of `what` in `text`.
std::size_t Nth(const std::string& text, const std::string& what, int n = 1) {
    std::size_t at = std::string::npos;
    for (int i = 0; i < n; ++i) at = text.find(what, at == std::string::npos ? 0 : at + 1);
    return at;
}

// Another hexadecimal digit in place of the one at `at`.
void FlipDigit(std::string& text, std::size_t at) { text[at] = text[at] == '0' ? '1' : '0'; }

struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
    HRESULT expected;
};

TEST(FirmwareFile, EveryDamageIsRefusedWithItsCode) {
    Folder folder;
    const std::string hex = folder.Objcopy(fwtest::RandomBytes(300, 9), "records.hex");
    const std::string good = fwtest::ReadAll(folder.Firmware(hex, "good.fw", {"V=HLTv0.4.0.0", "O=1F", "sum"}));
    ASSERT_EQ(Check(good), S_OK);
    const std::size_t record2 = Nth(good, ":", 2);   // the second record
    const std::size_t trailer = good.find(":00000001FF\r\n") + 13;
    const std::vector<Damage> damages = {
        {"a data digit of a record", [&](std::string& t) { FlipDigit(t, record2 + 20); }, E_FIRMWARE_CHECKSUM},
        {"a record checksum", [&](std::string& t) { FlipDigit(t, Nth(t, "\r\n", 2) - 1); }, E_FIRMWARE_CHECKSUM},
        {"a value in the trailer", [&](std::string& t) { t[t.find("HLTv0.4") + 5] = '5'; }, E_FIRMWARE_CHECKSUM},
        {"a line CRC in the trailer", [&](std::string& t) { FlipDigit(t, t.find("\r\n", t.find("-VHLT")) - 1); },
         E_FIRMWARE_CHECKSUM},
        {"a character of a record that is not hexadecimal", [&](std::string& t) { t[record2 + 12] = 'G'; },
         E_FIRMWARE_MALFORMED},
        {"a record cut short", [&](std::string& t) { t.erase(record2 + 12, 2); }, E_FIRMWARE_MALFORMED},
        {"a record without its colon", [&](std::string& t) { t[record2] = ';'; }, E_FIRMWARE_MALFORMED},
        {"an LF-only record", [&](std::string& t) { t.erase(record2 - 2, 1); }, E_FIRMWARE_MALFORMED},
        {"no end-of-file record", [&](std::string& t) { t.erase(trailer - 13, 13); }, E_FIRMWARE_MALFORMED},
        {"a record of type 06",
         [&](std::string& t) { t.insert(record2, ":0000000600FA\r\n"); }, E_FIRMWARE_MALFORMED},
        {"an address record of the wrong length",
         [&](std::string& t) { t.insert(record2, ":010000040AF1\r\n"); }, E_FIRMWARE_MALFORMED},
        {"an end-of-file record with an address",
         [&](std::string& t) { t.replace(trailer - 13, 11, ":00001001EF"); }, E_FIRMWARE_MALFORMED},
        {"text before the first record", [&](std::string& t) { t.insert(0, "\r\n"); }, E_FIRMWARE_MALFORMED},
        {"a last line without CR LF", [&](std::string& t) { t.erase(t.size() - 2); }, E_FIRMWARE_MALFORMED},
        {"an LF-only trailer line", [&](std::string& t) { t.erase(t.size() - 2, 1); }, E_FIRMWARE_MALFORMED},
        {"nothing", [&](std::string& t) { t.clear(); }, E_FIRMWARE_MALFORMED},
    };
    for (const Damage& d : damages) {
        std::string text = good;
        d.apply(text);
        ASSERT_NE(text, good) << d.what;
        EXPECT_EQ(Check(text), d.expected) << d.what;
    }
    // srec_cat's own line ends (LF alone) are refused as well: every line ends in CR LF.
    const std::string lf = folder.SrecCat(hex, "lf.hex", {});
    EXPECT_EQ(Check(fwtest::ReadAll(folder.Firmware(lf, "lf.fw", {"V=1", "sum"}))), E_FIRMWARE_MALFORMED);
}

TEST(FirmwareFile, ReadsARegularFileWholeWithinItsBound) {
    Folder folder;
    const std::string data = fwtest::RandomBytes(100000, 4);
    fwtest::WriteAll(folder / "image", data);
    FirmwareFile file;
    ASSERT_EQ(file.LoadFirmwareImage(folder / "image"), S_OK);
    EXPECT_EQ(file.Image(), data);

    // Files that are not read: each leaves the image empty.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);   // refused at once, not waited on
    {
        const int fd = ::open((folder / "big").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(FirmwareFile::kMaxSize) + 1), 0);
        ::close(fd);
    }
    WithinTimeLimit([&] {   // a FIFO waited on would hold the read for good
        for (const std::string& path : {folder / "none", folder.Path(), folder / "fifo", folder / "big",
                                        folder / std::string("image\0.x", 8), std::string()}) {
            ASSERT_EQ(file.LoadFirmwareImage(folder / "image"), S_OK);
            EXPECT_EQ(file.LoadFirmwareImage(path), E_FIRMWARE_FILE_UNREADABLE) << path;
            EXPECT_TRUE(file.Image().empty());
        }
    });
    // A file of the bound itself is read.
    {
        const int fd = ::open((folder / "big").c_str(), O_WRONLY);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(FirmwareFile::kMaxSize)), 0);
        ::close(fd);
    }
    ASSERT_EQ(file.LoadFirmwareImage(folder / "big"), S_OK);
    EXPECT_EQ(file.Image().size(), FirmwareFile::kMaxSize);
}

// What another user plants in a shared folder (as /tmp): their own file is read (the check then
// refuses it: it is no firmware), their link to root's private file is not followed, a device,
// FIFO, socket or folder is refused at once, and their sparse file of 1 TiB by the bound.
TEST(FirmwareFile, WhatAnotherUserPlantsInASharedFolderIsNeitherFollowedNorWaitedOn) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    Folder folder;
    testsupport::PlantedFolder planted(folder.Path(), ".fw", "root's private firmware");
    using Kind = testsupport::PlantedThing::Kind;
    const std::string before = planted.Fingerprint();
    FirmwareFile file;
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            const bool theirs = p.kind == Kind::TheirFile || p.kind == Kind::HardLink;
            EXPECT_EQ(file.LoadFirmwareImage(p.path), theirs ? S_OK : E_FIRMWARE_FILE_UNREADABLE);
            EXPECT_EQ(file.Image(), theirs ? "their bytes" : "");
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);
    ASSERT_EQ(file.LoadFirmwareImage(planted.SecretFile()), S_OK);   // root's own file by its own name
    EXPECT_EQ(file.Image(), "root's private firmware");
}

}  // namespace
