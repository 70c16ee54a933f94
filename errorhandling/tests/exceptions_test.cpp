// The library's exceptions: texts of the message table and of the system, the thread's error
// information, copies, the machine-fault texts and the registry of live exceptions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "com/bstr.h"
#include "errorhandling/Exceptions.h"
#include "errorhandling/ProcessHandlers.h"
#include "system/thread.h"

namespace {

using namespace QuorvelError;

// The code is unsigned because its top bit is set: in braces, such a literal would be a narrowing
// error for a signed HRESULT. MakeHResult converts it.
struct TableEntry {
    std::uint32_t hr;
    const char* text;
};

// These texts are compared byte for byte with the library's message table, so spelling and accents
// must stay exactly as the library has them.
const TableEntry kTable[] = {
    {0xC5000000, "Code générique pour les codes inconnus du contrôleur."},
    {0xC5000001, "Fichier de type inconnu."},
    {0xC5000002, "Erreur lors de la lecture du fichier."},
    {0xC5000003, "Erreur lors de l'écriture dans le fichier."},
    {0xC5000004, "Erreur lors de l'ouverture ou de la création du fichier."},
    {0xC5000005, "Erreur lors de l'ouverture ou de la création du fichier pour écriture."},
    {0xC5000006, "Longueur invalide d'un bloc compressé."},
    {0xC5000007, "Erreur lors de l'ouverture pour écriture, dû au partage du fichier."},
    {0xC5000008, "Problème d'accès à l'objet QuorvelRegistryFileFormat."},
    {0xC5000009, "Le fichier est utilisé par une autre application."},
    {0xC500000A, "Les données que l'on veut accèdé ne sont pas valide."},
    {0xC5102008, "The wavelength is invalid for that module."},
    {0xC5103000, "Le module à générée une erreur."},
    {0xC5200000, "Le fichier à convertir ne correspond pas à un fichier Panprobe7716."},
    {0xC5200001, "Le type de test ne correspond pas à un test de Panprobe."},
    {0xC5302001, "The instrument is not initialized."},
    {0xC5302002, "The instrument is already initialize."},
    {0xC5302003, "The instrument is not connected to the module."},
    {0xC5302004, "The instrument is defective."},
    {0xC5302005, "The instrument is busy."},
    {0xC5302006, "The instrument is initializing."},
    {0xC5302007, "The instrument is not acquiring."},
};

// Has no entry in the message table, as EveryMessageTableEntry checks, so the tests use it to
// reach the pending error information.
const HRESULT kUnknown = MakeHResult(0xC5001234);

// Leaves `description` as the calling thread's pending error information.
void PostErrorInfo(const char16_t* description) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    // Attach takes over the reference that CreateErrorInfo handed out, so it is released with c.
    com::ComPtr<ICreateErrorInfo> c = com::ComPtr<ICreateErrorInfo>::Attach(create);
    ASSERT_EQ(c->SetDescription(const_cast<LPOLESTR>(description)), S_OK);
    com::ComPtr<IErrorInfo> info;
    ASSERT_EQ(c.As(info), S_OK);
    // The thread's slot keeps its own reference, so the object outlives both local pointers.
    ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);
}

// Asking also empties: GetErrorInfo hands the object over and clears the thread's slot, so a
// second call returns false until new information is posted.
bool ThreadHasErrorInfo() {
    IErrorInfo* info = nullptr;
    const HRESULT hr = GetErrorInfo(0, &info);
    if (info) info->Release();
    return hr == S_OK && info;
}

TEST(ECOMError, EveryMessageTableEntry) {
    for (const TableEntry& e : kTable) {
        const ECOMError error(MakeHResult(e.hr));
        EXPECT_EQ(error.GetMessage(), e.text) << std::hex << e.hr;
        EXPECT_STREQ(error.what(), e.text);
        EXPECT_EQ(error.GetHResult(), MakeHResult(e.hr));
        EXPECT_EQ(error.GetCode(), e.hr);
        EXPECT_EQ(error.GetLevel(), 2);
        EXPECT_FALSE(error.IsIncomplete());
        EXPECT_EQ(error.GetErrorInfo(), nullptr);
    }
    EXPECT_EQ(E_QUORVEL_INVALID_FILE_TYPE, MakeHResult(0xC5200000));
    EXPECT_EQ(E_QUORVEL_INVALID_TEST_TYPE, MakeHResult(0xC5200001));
    EXPECT_EQ(MessageTableText(kUnknown), nullptr);
}

TEST(ECOMError, SystemTextWithoutItsLineBreak) {
    std::string expected = com::SystemMessageText(E_INVALIDARG);
    ASSERT_GE(expected.size(), 2u);
    // The system text must really end in the two-character line break, or the comparison below
    // would prove nothing about the cutting.
    ASSERT_EQ(expected.substr(expected.size() - 2), "\r\n");
    expected.resize(expected.size() - 2);
    const ECOMError error(E_INVALIDARG);
    EXPECT_EQ(error.GetMessage(), expected);
    EXPECT_FALSE(error.GetMessage().empty());
}

TEST(ECOMError, Trimming) {
    // The cases fit one rule: when the last but one character is a line-break character, the last
    // two characters are cut. So "text\n" stays whole, because its last but one is t, while
    // "ab\nc" loses both the break and the c.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"text\r\n", "text"}, {"text\n\n", "text"}, {"\r\n", ""},    {"text\n", "text\n"},
        {"text", "text"},     {"x", "x"},           {"", ""},        {"ab\nc", "ab"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        TrimMessage(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(ECOMError, UnknownCodeWithoutErrorInfoHasAnEmptyMessage) {
    // Information left pending on this thread would turn up as the message, so the slot has to be
    // empty first.
    ASSERT_FALSE(ThreadHasErrorInfo());
    const ECOMError error(kUnknown);
    EXPECT_EQ(error.GetMessage(), "");
    EXPECT_EQ(error.GetHResult(), kUnknown);
    EXPECT_EQ(error.GetErrorInfo(), nullptr);
}

TEST(ECOMError, UnknownCodeTakesThePendingErrorInfo) {
    PostErrorInfo(u"Détail venu d'ailleurs");
    {
        const ECOMError error(kUnknown);
        EXPECT_EQ(error.GetMessage(), "Détail venu d'ailleurs");
        EXPECT_NE(error.GetErrorInfo(), nullptr);
        // The constructor took the information out of the slot, so a later exception on this
        // thread cannot pick up the same text.
        EXPECT_FALSE(ThreadHasErrorInfo());
    }
    // A code with a text of its own leaves the pending information where it is.
    PostErrorInfo(u"kept");
    {
        const ECOMError error(MakeHResult(0xC5000001));
        EXPECT_EQ(error.GetErrorInfo(), nullptr);
    }
    // This check also clears the slot, leaving nothing pending for the tests that follow.
    EXPECT_TRUE(ThreadHasErrorInfo());
}

TEST(ECOMError, CopyHasItsOwnReferenceToTheErrorInfo) {
    PostErrorInfo(u"shared");
    // Made on the heap so that it can be destroyed before the copy; the reads after the delete
    // then rest on the copy's own reference.
    auto* first = new ECOMError(kUnknown);
    IErrorInfo* info = first->GetErrorInfo();
    ASSERT_NE(info, nullptr);
    // AddRef returns the new count. If the exception held the only reference, this gives 2 and the
    // Release goes back to 1; the copy makes it 2 and the next AddRef returns 3, which is before +
    // 1.
    const ULONG before = info->AddRef();
    info->Release();
    const ECOMError copy(*first);
    EXPECT_EQ(info->AddRef(), before + 1);
    info->Release();
    delete first;
    EXPECT_EQ(copy.GetHResult(), kUnknown);
    EXPECT_EQ(copy.GetMessage(), "shared");
    ASSERT_EQ(copy.GetErrorInfo(), info);
    BSTR description = nullptr;
    ASSERT_EQ(info->GetDescription(&description), S_OK);
    // GetDescription returns a string that the caller must free; Attach takes over that duty.
    EXPECT_EQ(com::Bstr::Attach(description).ToUtf8(), "shared");
}

TEST(ECOMError, CopyAndAssignment) {
    const ECOMError a(MakeHResult(0xC5000002));
    const ECOMError b(a);
    EXPECT_EQ(b.GetHResult(), a.GetHResult());
    EXPECT_EQ(b.GetMessage(), a.GetMessage());
    EXPECT_EQ(b.GetCode(), 0xC5000002u);
    EXPECT_EQ(b.GetLevel(), 2);
    ECOMError c(MakeHResult(0xC5000003));
    c = a;
    EXPECT_EQ(c.GetHResult(), a.GetHResult());
    EXPECT_EQ(c.GetMessage(), a.GetMessage());
    // A text passed in is used instead of the one looked up for the code, while a null pointer
    // falls back to the lookup, as nullText shows.
    const ECOMError withText(E_FAIL, "own text");
    EXPECT_EQ(withText.GetMessage(), "own text");
    const ECOMError nullText(MakeHResult(0xC5000006), nullptr);
    EXPECT_EQ(nullText.GetMessage(), "Longueur invalide d'un bloc compressé.");
}

TEST(CBaseException, CopyKeepsTimeButNotCode) {
    const ECOMError error(MakeHResult(0xC5000004));
    const CBaseException& base = error;
    // Copying through the base reference keeps only the base part: text and time come along, but
    // the code reads 0 although the original reports 0xC5000004.
    const CBaseException copy(base);
    EXPECT_EQ(copy.GetMessage(), error.GetMessage());
    EXPECT_EQ(copy.GetCode(), 0u);
    EXPECT_EQ(copy.GetLevel(), 2);
    // SYSTEMTIME is eight 16-bit fields without padding, so comparing the bytes compares exactly
    // the fields.
    EXPECT_EQ(std::memcmp(&copy.GetTime(), &base.GetTime(), sizeof(SYSTEMTIME)), 0);
}

TEST(CSEH_Exception, Texts) {
    const CSEH_Exception divide(0xC0000094);
    EXPECT_EQ(divide.GetMessage(),
              "Win32 SEH exception.\t EXCEPTION_INT_DIVIDE_BY_ZERO:  The thread attempted to divide an integer "
              "value by an integer divisor of zero.");
    EXPECT_EQ(divide.GetLevel(), 1);
    EXPECT_EQ(divide.GetCode(), 0xC0000094u);
    // A code without a text of its own still gets the common prefix and a general text, not an
    // empty message.
    const CSEH_Exception unknown(0xC0000017);
    EXPECT_EQ(unknown.GetMessage(), "Win32 SEH exception.\t Unknown Win32 Exception Code");
    const CSEH_Exception copy(divide);
    EXPECT_EQ(copy.GetMessage(), divide.GetMessage());
    EXPECT_EQ(copy.GetExceptionCode(), 0xC0000094u);
    // The copy reports level 2 though the original has level 1; the exception code and the text
    // are carried over.
    EXPECT_EQ(copy.GetLevel(), 2);
    const DWORD codes[] = {0xC0000005, 0x80000003, 0x80000002, 0x80000004, 0xC000008C, 0xC000008D,
                           0xC000008E, 0xC000008F, 0xC0000090, 0xC0000091, 0xC0000092, 0xC0000093,
                           0xC0000094, 0xC0000095, 0xC0000096, 0xC0000025, 0xC0000006, 0xC000001D,
                           0xC00000FD, 0xC0000026, 0x80000001, 0xC0000008};
    for (DWORD code : codes) {
        const std::string text = SehExceptionText(code);
        // A match of rfind from position 0 can only be at the start, so this is a prefix test. The
        // exception's own message puts "Win32 SEH exception." in front of this text.
        EXPECT_EQ(text.rfind("\t EXCEPTION_", 0), 0u) << std::hex << code;
    }
}

TEST(CForeignException, FromAStandardException) {
    const std::runtime_error original("boom");
    const CForeignException foreign(original);
    EXPECT_EQ(foreign.GetMessage(), "boom");
    // Built from a plain standard exception, the wrapper has the text of what() but no class
    // information: the code is 0 and the name is empty.
    EXPECT_EQ(foreign.GetExceptionClassCode(), 0u);
    EXPECT_EQ(foreign.GetExceptionClassName(), "");
    EXPECT_EQ(foreign.GetLevel(), 2);
    const CForeignException copy(foreign);
    EXPECT_EQ(copy.GetMessage(), "boom");
}

TEST(Registry, LiveExceptionsOnly) {
    const std::exception* address = nullptr;
    {
        const ECOMError error(E_FAIL);
        address = &error;
        EXPECT_TRUE(IsSignaturedException(address));
        EXPECT_FALSE(IsDBCException(address));
        const ECOMError copy(error);
        EXPECT_TRUE(IsSignaturedException(&copy));
        const CNewAllocException memory;
        EXPECT_TRUE(IsSignaturedException(&memory));
    }
    // The address now belongs to a destroyed object, so the lookup may compare its value but must
    // not read through it.
    EXPECT_FALSE(IsSignaturedException(address));
    EXPECT_FALSE(IsDBCException(address));
    const std::runtime_error foreign("x");
    // Alive, but not one of the library's exceptions, so the registry does not know it.
    EXPECT_FALSE(IsSignaturedException(&foreign));
    // A thrown copy is registered while it is being handled.
    try {
        throw ECOMError(E_FAIL);
    } catch (const ECOMError& e) {
        EXPECT_TRUE(IsSignaturedException(&e));
    }
}

TEST(Identity, ComputerProcessThread) {
    const std::string name = GetTheComputerName();
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name, sys::ComputerName());
    EXPECT_EQ(GetTheProcessId(), static_cast<DWORD>(::getpid()));
    EXPECT_EQ(GetTheThreadId(), sys::CurrentThreadId());
}

// Loading the library changes nothing in how the host allocates or terminates.
TEST(ProcessHandlers, NothingProcessWideIsInstalled) {
    // Installed() is true although both process-wide hooks below still have their defaults: no new
    // handler, and the terminate handler that libstdc++ starts with.
    EXPECT_TRUE(ProcessHandlerManager().Installed());
    EXPECT_EQ(std::get_new_handler(), nullptr);
    EXPECT_EQ(std::get_terminate(), &__gnu_cxx::__verbose_terminate_handler);
}

}  // namespace
