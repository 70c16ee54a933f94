/*
 * Builds the exception objects that carry a failure's code, text and time, and supplies the texts
 * and identity values that go with them. The base class stores the message and turns a failure to
 * store it into a flag, because its constructors and setters are noexcept and an escaping
 * std::bad_alloc would end the process. The derived classes fill that message from different
 * sources: a lookup by HRESULT, a fixed table of exception codes, or the what() of another
 * exception. Each derived copy constructor sets the code again after the base part is built, since
 * the base constructors do not name it.
 */
#include "errorhandling/Exceptions.h"

#include <new>

#include "com/bstr.h"
#include "system/thread.h"
#include "Trace.h"

namespace QuorvelError {

// ---------------------------------------------------------------------------------------
// CBaseException

CBaseException::CBaseException(std::string_view message) noexcept {
    // An exception built from a message gets the time of its construction, while the base copy
    // constructor takes over the time of its source.
    StampTime();
    SetMessage(message);
}

CBaseException::CBaseException(const CBaseException& o) noexcept
    : CSignaturedException<0>(o), m_level(o.m_level), m_incomplete(o.m_incomplete), m_time(o.m_time) {
    // Runs after m_incomplete has been copied, so a failure to copy the text can still raise the
    // flag in the new object.
    SetMessage(o.m_message);
}

CBaseException::~CBaseException() = default;

CBaseException& CBaseException::operator=(const CBaseException& o) noexcept {
    if (this == &o) return *this;
    CSignaturedException<0>::operator=(o);
    m_level = o.m_level;
    m_incomplete = o.m_incomplete;
    m_code = o.m_code;
    // Comes after the assignment of m_incomplete; the other way round, the source's flag would
    // overwrite a failure recorded here.
    SetMessage(o.m_message);
    return *this;
}

// Replaces the text. When memory runs out the exception is swallowed and m_incomplete becomes 1; a
// later successful call does not set it back to 0.
void CBaseException::SetMessage(std::string_view text) noexcept {
    try {
        m_message.assign(text.data(), text.size());
    } catch (...) {
        m_incomplete = 1;
    }
}

void CBaseException::AppendMessage(std::string_view text) noexcept {
    try {
        m_message.append(text.data(), text.size());
    } catch (...) {
        m_incomplete = 1;
    }
}

void CBaseException::StampTime() noexcept { ::GetLocalTime(&m_time); }

// ---------------------------------------------------------------------------------------
// ECOMError

ECOMError::ECOMError(HRESULT hr) noexcept : m_hr(hr) {
    SetCode(static_cast<DWORD>(hr));
    LookUpText();
}

ECOMError::ECOMError(HRESULT hr, const char* text) noexcept : m_hr(hr) {
    SetCode(static_cast<DWORD>(hr));
    // Only a null text starts the lookup. An empty but non-null text is kept as an empty message,
    // and the thread's pending error information is then left alone.
    if (text)
        SetMessage(text);
    else
        LookUpText();
}

// Takes the finished text from the source instead of looking it up again. A second lookup could
// give another result, because the first may already have taken the thread's pending error
// information. Going through the message constructor also gives the copy a time stamp of its own.
ECOMError::ECOMError(const ECOMError& o) noexcept : CBaseException(o.MessageRef()), m_hr(o.m_hr),
                                                     m_errorInfo(o.m_errorInfo) {
    SetCode(static_cast<DWORD>(m_hr));
}

ECOMError& ECOMError::operator=(const ECOMError& o) noexcept {
    if (this == &o) return *this;
    CBaseException::operator=(o);
    m_hr = o.m_hr;
    m_errorInfo = o.m_errorInfo;
    return *this;
}

ECOMError::~ECOMError() { m_errorInfo.Reset(); }

// Tries three sources in order and stops at the first that gives a text. The pending error
// information comes last because reading it removes it from the thread, so it is consumed only
// when the code itself has no words. If all three give nothing, the message is empty.
void ECOMError::LookUpText() noexcept {
    try {
        // 1. The system's text for the code.
        std::string text = com::SystemMessageText(m_hr);
        // Trimming comes before the emptiness test, so a system text of just "\r\n" is cut to
        // nothing and the message table gets its turn.
        TrimMessage(text);
        // 2. The library's own message table.
        if (text.empty()) {
            if (const char* own = MessageTableText(m_hr)) text = own;
        }
        // 3. The calling thread's pending error information (taking it clears it).
        if (text.empty()) {
            IErrorInfo* info = nullptr;
            // GetErrorInfo returns S_FALSE, which also counts as success, when nothing is pending,
            // hence the comparison with S_OK itself.
            if (::GetErrorInfo(0, &info) == S_OK && info) {
                // Attach takes over the reference that GetErrorInfo handed out, so none is added
                // here. The member then keeps the object alive while the raw pointer is used
                // below.
                m_errorInfo = com::ComPtr<IErrorInfo>::Attach(info);
                BSTR description = nullptr;
                if (SUCCEEDED(info->GetDescription(&description)) && description) {
                    // The description belongs to the caller of GetDescription. Wrapping it before
                    // the conversion means it is freed even if ToUtf8 throws.
                    com::Bstr owned = com::Bstr::Attach(description);
                    text = owned.ToUtf8();
                }
            }
        }
        SetMessage(text);
    } catch (...) {
        // Exhausted memory: the exception stays usable with its HRESULT, its text incomplete.
        MarkIncomplete();
    }
}

// ---------------------------------------------------------------------------------------
// CSEH_Exception

CSEH_Exception::CSEH_Exception(DWORD exceptionCode) noexcept : m_exceptionCode(exceptionCode) {
    SetLevel(1);
    SetCode(exceptionCode);
    SetMessage("Win32 SEH exception.");
    // The table's texts begin with a tab and a space, which separate them from the prefix:
    // 0xC0000094 gives "Win32 SEH exception.", the tab and space, then
    // "EXCEPTION_INT_DIVIDE_BY_ZERO:" and its explanation.
    AppendMessage(SehExceptionText(exceptionCode));
}

CSEH_Exception::CSEH_Exception(const CSEH_Exception& o) noexcept
    : CBaseException(o.MessageRef()), m_exceptionCode(o.m_exceptionCode) {
    SetCode(o.m_exceptionCode);
}

CSEH_Exception& CSEH_Exception::operator=(const CSEH_Exception& o) noexcept {
    if (this == &o) return *this;
    CBaseException::operator=(o);
    m_exceptionCode = o.m_exceptionCode;
    return *this;
}

// Returns string literals, so the caller frees nothing and may keep the pointer. The result is
// never null, the default case included, which the constructor above relies on when it passes it
// on as a string_view.
const char* SehExceptionText(DWORD code) noexcept {
    switch (code) {
        case 0xC0000005u:
            return "\t EXCEPTION_ACCESS_VIOLATION:  The thread attempted to read from or write to a virtual address for which it does not have the appropriate access.";
        case 0x80000003u:
            return "\t EXCEPTION_BREAKPOINT:  A breakpoint was encountered.";
        case 0x80000002u:
            return "\t EXCEPTION_DATATYPE_MISALIGNMENT:  The thread attempted to read or write data that is misaligned on hardware that does not provide alignment. For example, 16-bit values must be aligned on 2-byte boundaries, 32-bit values on 4-byte boundaries, and so on.";
        case 0x80000004u:
            return "\t EXCEPTION_SINGLE_STEP:  A trace trap or other single-instruction mechanism signaled that one instruction has been executed.";
        case 0xC000008Cu:
            return "\t EXCEPTION_ARRAY_BOUNDS_EXCEEDED:  The thread attempted to access an array element that is out of bounds, and the underlying hardware supports bounds checking.";
        case 0xC000008Du:
            return "\t EXCEPTION_FLT_DENORMAL_OPERAND:  One of the operands in a floating-point operation is denormal. A denormal value is one that is too small to represent as a standard floating-point value.";
        case 0xC000008Eu:
            return "\t EXCEPTION_FLT_DIVIDE_BY_ZERO:  The thread attempted to divide a floating-point value by a floating-point divisor of zero.";
        case 0xC000008Fu:
            return "\t EXCEPTION_FLT_INEXACT_RESULT:  The result of a floating-point operation cannot be represented exactly as a decimal fraction.";
        case 0xC0000090u:
            return "\t EXCEPTION_FLT_INVALID_OPERATION:  This exception represents any floating-point exception not included in this list.";
        case 0xC0000091u:
            return "\t EXCEPTION_FLT_OVERFLOW:  The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding type.";
        case 0xC0000092u:
            return "\t EXCEPTION_FLT_STACK_CHECK:  The stack overflowed or underflowed as the result of a floating-point operation.";
        case 0xC0000093u:
            return "\t EXCEPTION_FLT_UNDERFLOW:  The exponent of a floating-point operation is less than the magnitude allowed by the corresponding type.";
        case 0xC0000094u:
            return "\t EXCEPTION_INT_DIVIDE_BY_ZERO:  The thread attempted to divide an integer value by an integer divisor of zero.";
        case 0xC0000095u:
            return "\t EXCEPTION_INT_OVERFLOW:  The result of an integer operation caused a carry out of the most significant bit of the result.";
        case 0xC0000096u:
            return "\t EXCEPTION_PRIV_INSTRUCTION:  The thread attempted to execute an instruction whose operation is not allowed in the current machine mode.";
        case 0xC0000025u:
            return "\t EXCEPTION_NONCONTINUABLE_EXCEPTION:  The thread attempted to continue execution after a noncontinuable exception occurred.";
        case 0xC0000006u:
            return "\t EXCEPTION_IN_PAGE_ERROR:  The thread tried to access a page that was not present, and the system was unable to load the page. For example, this exception might occur if a network connection is lost while running a program over the network.";
        case 0xC000001Du:
            return "\t EXCEPTION_ILLEGAL_INSTRUCTION:  The thread tried to execute an invalid instruction.";
        case 0xC00000FDu:
            return "\t EXCEPTION_STACK_OVERFLOW:  The thread used up its stack.";
        case 0xC0000026u:
            return "\t EXCEPTION_INVALID_DISPOSITION:  An exception handler returned an invalid disposition to the exception dispatcher. Programmers using a high-level language such as C should never encounter this exception.";
        case 0x80000001u:
            return "\t EXCEPTION_GUARD_PAGE:  A very deep and not well documented Windows Memory Management error has occured.";
        case 0xC0000008u:
            return "\t EXCEPTION_INVALID_HANDLE:  A very deep and not well documented Windows Memory Management error has occured.";
        default:
            return "\t Unknown Win32 Exception Code";
    }
}

// ---------------------------------------------------------------------------------------
// CForeignException

CForeignException::CForeignException(const std::exception& e) noexcept {
    const char* text = nullptr;
    try {
        text = e.what();
    } catch (...) {
    }
    // A string_view must not be built from a null pointer, so a null what(), or one that threw,
    // becomes an empty message. The text is copied, so the source exception may be destroyed
    // afterwards.
    SetMessage(text ? std::string_view(text) : std::string_view());
}

CForeignException::CForeignException(const CForeignException& o) noexcept
    : CBaseException(o), m_classCode(o.m_classCode) {
    try {
        m_className = o.m_className;
    } catch (...) {
        // Keeps the copy usable without its class name.
    }
    // Needed because the base copy constructor does not name m_code in its initialisers.
    SetCode(o.GetCode());
}

CForeignException& CForeignException::operator=(const CForeignException& o) noexcept {
    if (this == &o) return *this;
    CBaseException::operator=(o);
    // The function is noexcept, so a failed copy of the name has to be caught here; the class code
    // is still assigned below.
    try {
        m_className = o.m_className;
    } catch (...) {
    }
    m_classCode = o.m_classCode;
    return *this;
}

// ---------------------------------------------------------------------------------------
// Text of an HRESULT

void TrimMessage(std::string& text) {
    const std::size_t n = text.size();
    if (n >= 2 && (text[n - 2] == '\r' || text[n - 2] == '\n')) text.resize(n - 2);
}

// ---------------------------------------------------------------------------------------
// Identity functions

std::string GetTheComputerName() noexcept {
    try {
        std::string name = sys::ComputerName();
        // Limits the name to 15 bytes; a name of 20 bytes keeps its first 15, a shorter one is
        // unchanged.
        if (name.size() > 15) name.resize(15);
        return name;
    } catch (...) {
        XTRACE("\r\nInternal exception occurred from QuorvelError::GetTheComputerName().");
        // An empty name is how the caller learns of the failure, as nothing is thrown.
        return {};
    }
}

// Gives 0 when the identifier cannot be obtained, after tracing the failure; GetTheThreadId
// follows the same rule.
DWORD GetTheProcessId() noexcept {
    try {
        return sys::CurrentProcessId();
    } catch (...) {
        XTRACE("\r\nInternal exception occurred from QuorvelError::GetTheProcessId().");
        return 0;
    }
}

DWORD GetTheThreadId() noexcept {
    try {
        return sys::CurrentThreadId();
    } catch (...) {
        XTRACE("\r\nInternal exception occurred from QuorvelError::GetTheThreadId().");
        return 0;
    }
}

}  // namespace QuorvelError
