// The words both programs show for a server's bare failure code, through each program's shipped
// language and dictionary files (share/olts beside the test's bin folder): the message table's
// texts, which the servers keep as they are, reach the user in the interface's language.

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>

#include "common/CTranslator.h"
#include "common/FailureWords.h"
#include "errorhandling/FileFailure.h"
#include "errorhandling/MessageTable.h"
#include "system/files.h"
#include "system/program.h"
#include "testsupport/french_locale.h"

namespace {

// Every code of the message table, with the words an English interface shows for it.
struct Code {
    std::uint32_t hr;
    const char* english;
};
constexpr Code kTable[] = {
    {0xC5000000u, "Generic code for the controller's unknown codes."},
    {0xC5000001u, "Unknown file type."},
    {0xC5000002u, "Error while reading the file."},
    {0xC5000003u, "Error while writing to the file."},
    {0xC5000004u, "Error while opening or creating the file."},
    {0xC5000005u, "Error while opening or creating the file for writing."},
    {0xC5000006u, "Invalid length of a compressed block."},
    {0xC5000007u, "Error while opening the file for writing: it is shared."},
    {0xC5000008u, "Problem accessing the QuorvelRegistryFileFormat object."},
    {0xC5000009u, "The file is used by another application."},
    {0xC500000Au, "The data to be accessed are not valid."},
    {0xC5102008u, "The wavelength is invalid for that module."},
    {0xC5103000u, "The module generated an error."},
    {0xC5200000u, "The file to convert is not a Panprobe7716 file."},
    {0xC5200001u, "The test type is not a Panprobe test."},
    {0xC5302001u, "The instrument is not initialized."},
    {0xC5302002u, "The instrument is already initialize."},
    {0xC5302003u, "The instrument is not connected to the module."},
    {0xC5302004u, "The instrument is defective."},
    {0xC5302005u, "The instrument is busy."},
    {0xC5302006u, "The instrument is initializing."},
    {0xC5302007u, "The instrument is not acquiring."},
};

}  // namespace

// Under an English interface, and under French, which the programs do not ship (their first
// language, English, is shown): English words for every code, from either program's files; the
// servers' texts themselves are unchanged.
TEST(FailureWords, TheServersTextsInTheInterfacesLanguage) {
    const QString share = QString::fromStdString(sys::InstalledShareFolder());
    int french = 0;
    for (const char* program : {"lossdesk", "cablecart"}) {
        for (const int language : {1033, 1036}) {
            SCOPED_TRACE(std::string(program) + " " + std::to_string(language));
            CTranslator translator;
            const int status = translator.Initialize(share + "/" + program + ".dictionary", share + "/" + program + ".language",
                                                     language, "SimSun", 12);
            ASSERT_EQ(status, language == 1033 ? 0 : 3) << "the shipped files are read";
            for (const Code& code : kTable) {
                const HRESULT hr = MakeHResult(code.hr);
                EXPECT_EQ(FailureWords(&translator, hr).toStdString(), code.english) << std::hex << code.hr;
                if (QString::fromUtf8(QuorvelError::MessageTableText(hr)) != QString::fromLatin1(code.english)) ++french;
            }
            // The words of a failed file write, and the system's text for a code, stay what they are.
            EXPECT_EQ(FailureWords(&translator, QuorvelError::kFileReadOnlySystem).toStdString(),
                      "The folder is on a read-only file system.");
            EXPECT_EQ(FailureWords(&translator, REGDB_E_CLASSNOTREG).toStdString(), "Class not registered");
            EXPECT_EQ(FailureWords(&translator, MakeHResult(0xC5FFFFFFu)).toStdString(), "");
        }
    }
    EXPECT_EQ(french, 14 * 4) << "the table's 14 French texts, for both programs and both languages";
    // Without a translator: the table's text itself.
    EXPECT_EQ(FailureWords(nullptr, MakeHResult(0xC5000002u)).toStdString(), "Erreur lors de la lecture du fichier.");
}

// Why a file could not be read or written, under a French system locale with an English
// interface: the words of the file-failure table for the causes a user meets, else the C
// library's English text; never the system's French.
TEST(FailureWords, AFileCauseIsSaidInEnglishWhateverTheSystemLocale) {
    using QuorvelError::FileUse;
    const struct {
        const char* what;
        int err;
        FileUse use;
        const char* words;
    } rows[] = {
        {"a missing file read", ENOENT, FileUse::Read, "The file does not exist."},
        {"a missing folder written into", ENOENT, FileUse::Write, "The folder does not exist."},
        {"a folder read", EISDIR, FileUse::Read, "It is a folder, not a file."},
        {"a folder written over", EISDIR, FileUse::Write, "A folder of that name is in the way."},
        {"a file that may not be read", EACCES, FileUse::Read, "There is no permission to read this file or to reach it."},
        {"a path through a file", ENOTDIR, FileUse::Read, "A part of the path is not a folder."},
        {"a loop of links", ELOOP, FileUse::Read, "The path leads through too many symbolic links."},
        {"a name too long", ENAMETOOLONG, FileUse::Write, "The filename or extension is too long."},
        {"a full disk", ENOSPC, FileUse::Write, "There is insufficient disk space to complete operation."},
        {"a read-only file system", EROFS, FileUse::Write, "The folder is on a read-only file system."},
        {"a FIFO", sys::kNotRegularFile, FileUse::Read, "Not a regular file"},
        {"a cause the table does not name", EBUSY, FileUse::Write, "Device or resource busy"},
    };
    const QString share = QString::fromStdString(sys::InstalledShareFolder());
    CTranslator translator;
    ASSERT_EQ(translator.Initialize(share + "/lossdesk.dictionary", share + "/lossdesk.language", 1033, "SimSun", 12), 0);
    testsupport::FrenchLocale french;
    ASSERT_TRUE(french.InForce());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FileCauseWords(&translator, row.err, row.use).toStdString(), row.words);
        EXPECT_EQ(FileCauseWords(nullptr, row.err, row.use).toStdString(), row.words);
    }
}
