// The exceptions of the error-handling library (namespace QuorvelError), the registries that
// tell the library's own exceptions from all others, and the identity functions used by the
// trace records.
//
//   std::exception
//     CSignaturedException<0>    registers itself while alive (IsSignaturedException)
//       CBaseException           message, level, incomplete flag, time, code
//         ECOMError              HRESULT and the error information taken with its text
//         CSEH_Exception         a machine-fault code and its text
//         CNewAllocException     exhausted memory
//         CForeignException      an exception of the standard family that is not ours
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/types.h"
#include "errorhandling/MessageTable.h"

namespace QuorvelError {

// Codes of the message table that have names of their own.
inline constexpr HRESULT E_QUORVEL_INVALID_FILE_TYPE = MakeHResult(0xC5200000);
inline constexpr HRESULT E_QUORVEL_INVALID_TEST_TYPE = MakeHResult(0xC5200001);

// ---------------------------------------------------------------------------------------
// Registries: lists of the addresses of live objects, one lock each. A failure inside a
// registry operation is swallowed (a failed insertion leaves the object unregistered, a failed
// lookup answers false).

// True while `e` is a live exception of the library (every CBaseException and its copies).
bool IsSignaturedException(const std::exception* e) noexcept;
// Design-by-contract exceptions: nothing registers one, the answer is always false.
bool IsDBCException(const std::exception* e) noexcept;
// The third registry holds one object of the library, built at load.
bool IsOtherSignaturedException(const void* p) noexcept;

namespace detail {
void RegisterSignatured(const std::exception* e) noexcept;
void UnregisterSignatured(const std::exception* e) noexcept;
}  // namespace detail

// The root of the library's exceptions. Instance 0 serves every exception of the library:
// each object (copies included) is in the framework registry from its construction to its
// destruction.
template <int Signature>
class CSignaturedException : public std::exception {
    static_assert(Signature == 0, "only instance 0 is used");

public:
    CSignaturedException() noexcept { detail::RegisterSignatured(this); }
    CSignaturedException(const CSignaturedException& o) noexcept : std::exception(o) {
        detail::RegisterSignatured(this);
    }
    CSignaturedException& operator=(const CSignaturedException& o) noexcept {
        std::exception::operator=(o);
        return *this;
    }
    ~CSignaturedException() override { detail::UnregisterSignatured(this); }
};

// ---------------------------------------------------------------------------------------

class CBaseException : public CSignaturedException<0> {
public:
    // Message = the text; level 2, not incomplete, time now, code 0.
    explicit CBaseException(std::string_view message = {}) noexcept;
    // Copies level, incomplete flag, time and message; the code is not copied (0).
    CBaseException(const CBaseException& o) noexcept;
    ~CBaseException() override;

    const char* what() const noexcept override { return m_message.c_str(); }
    // Copies the message, level, incomplete flag and code; a failure sets incomplete.
    virtual CBaseException& operator=(const CBaseException& o) noexcept;

    std::string GetMessage() const { return m_message; }
    LONG GetLevel() const noexcept { return m_level; }
    bool IsIncomplete() const noexcept { return m_incomplete != 0; }
    const SYSTEMTIME& GetTime() const noexcept { return m_time; }
    DWORD GetCode() const noexcept { return m_code; }

protected:
    // Stores the message; exhausted memory sets the incomplete flag and keeps what was there.
    void SetMessage(std::string_view text) noexcept;
    void AppendMessage(std::string_view text) noexcept;
    void SetLevel(LONG level) noexcept { m_level = level; }
    void SetCode(DWORD code) noexcept { m_code = code; }
    void StampTime() noexcept;
    void MarkIncomplete() noexcept { m_incomplete = 1; }
    const std::string& MessageRef() const noexcept { return m_message; }

private:
    std::string m_message;
    LONG m_level = 2;
    BYTE m_incomplete = 0;
    SYSTEMTIME m_time{};
    DWORD m_code = 0;
};

// The exception of every failed check. Its message is the text of the HRESULT: the system's
// text, else the library's message table, else the description of the calling thread's
// pending error information (which it then takes and keeps); empty when none knows it.
class ECOMError : public CBaseException {
public:
    explicit ECOMError(HRESULT hr) noexcept;
    // A non-null text becomes the message and no lookup is made.
    ECOMError(HRESULT hr, const char* text) noexcept;
    // Same HRESULT, message and error information (shared); a fresh time and level 2.
    ECOMError(const ECOMError& o) noexcept;
    ECOMError& operator=(const ECOMError& o) noexcept;
    ~ECOMError() override;

    HRESULT GetHResult() const noexcept { return m_hr; }
    // The error information taken from the thread while the text was looked up, or null.
    IErrorInfo* GetErrorInfo() const noexcept { return m_errorInfo.Get(); }

private:
    void LookUpText() noexcept;

    HRESULT m_hr;
    com::ComPtr<IErrorInfo> m_errorInfo;
};

// A machine fault (kept for the frame's catch clauses; nothing on this platform raises one).
// Message: "Win32 SEH exception." followed by the text of the code.
class CSEH_Exception : public CBaseException {
public:
    explicit CSEH_Exception(DWORD exceptionCode) noexcept;
    CSEH_Exception(const CSEH_Exception& o) noexcept;
    CSEH_Exception& operator=(const CSEH_Exception& o) noexcept;
    DWORD GetExceptionCode() const noexcept { return m_exceptionCode; }

private:
    DWORD m_exceptionCode;
};

class CNewAllocException : public CBaseException {
public:
    CNewAllocException() noexcept = default;
    CNewAllocException(const CNewAllocException& o) noexcept = default;
    CNewAllocException& operator=(const CNewAllocException& o) noexcept = default;
};

// An exception of the standard family that the library did not build.
class CForeignException : public CBaseException {
public:
    explicit CForeignException(const std::exception& e) noexcept;
    CForeignException(const CForeignException& o) noexcept;
    CForeignException& operator=(const CForeignException& o) noexcept;
    const std::string& GetExceptionClassName() const noexcept { return m_className; }
    DWORD GetExceptionClassCode() const noexcept { return m_classCode; }

private:
    std::string m_className;
    DWORD m_classCode = 0;
};

// The text of a machine-fault code, each beginning with a tab and a blank.
const char* SehExceptionText(DWORD code) noexcept;

// ---------------------------------------------------------------------------------------
// Text of an HRESULT, as ECOMError looks it up.

// The library's own message table: MessageTableText of errorhandling/MessageTable.h.
// Drops a final line break: when the text has at least two characters and its next-to-last
// character is a carriage return or a line feed, it is cut there.
void TrimMessage(std::string& text);

// ---------------------------------------------------------------------------------------
// Identity of the failing call, for the trace records; never throw.

std::string GetTheComputerName() noexcept;   // at most 15 characters; empty on failure
DWORD GetTheProcessId() noexcept;
DWORD GetTheThreadId() noexcept;

}  // namespace QuorvelError
