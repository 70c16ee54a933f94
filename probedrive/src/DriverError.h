// Failures inside the driver and how a member turns them into an HRESULT with error
// information.
//
// Inside the driver a failure is thrown: a DriverError (an HRESULT, with the error information
// that goes with it when there is some), a com::ComError (a call through an empty interface
// pointer, E_POINTER), a command's own failure (CommandError of the command layer, a
// com::ComError with a description), or NoInstrument (a member that needs the instrument before
// the first initialisation). The method frames catch them at the member's end (Probedrive.h).
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/types.h"

namespace probedrive {

class DriverError : public std::exception {
public:
    explicit DriverError(HRESULT hr, com::ComPtr<IErrorInfo> info = {}) noexcept : m_hr(hr), m_info(std::move(info)) {}
    HRESULT Code() const noexcept { return m_hr; }
    IErrorInfo* Info() const noexcept { return m_info.Get(); }
    const char* what() const noexcept override { return "driver error"; }

private:
    HRESULT m_hr;
    com::ComPtr<IErrorInfo> m_info;
};

// A member that needs the instrument (or the engine) before IProbedrive::Initialize made one:
// it sends nothing and answers E_UNEXPECTED.
class NoInstrument : public std::exception {
public:
    const char* what() const noexcept override { return "no instrument"; }
};

// A failure with a description of its own; the source (the driver's ProgID) and the interface
// are filled in when it is reported.
DriverError DescribedError(HRESULT hr, std::u16string_view description);

// Raises the driver's module error (0xC5103000) with error information whose source is
// "Probedrive", whose description is the given text and whose interface identifier is null.
[[noreturn]] void ThrowModuleError(std::u16string_view description);
[[noreturn]] void ThrowModuleError(std::string_view description);   // UTF-8

// Raises the failure `hr` of a call of `iid` on `object`, with the error information the object
// posted for it when the object says it posts some.
[[noreturn]] void ThrowCallError(HRESULT hr, IUnknown* object, const IID& iid);
inline void CheckCall(HRESULT hr, IUnknown* object, const IID& iid) {
    if (FAILED(hr)) ThrowCallError(hr, object, iid);
}

// The description of an HRESULT: the system's text, else "Application error.  Code: " and the
// eight lower-case hexadecimal digits; one trailing line feed, then one carriage return,
// removed.
std::u16string DescriptionOf(HRESULT hr);

// Posts the error information of a failure and returns its HRESULT. An error that carries
// information keeps its source and description; an empty source becomes the ProgID of `clsid`
// (with `iid` as the interface), an empty description the text of the HRESULT. An error without
// information gets new information: `iid`, the ProgID and the text.
HRESULT ReportComError(const CLSID& clsid, const IID& iid, const DriverError& error) noexcept;

// Posts new error information for `hr` (the interface `iid`, the ProgID of the driver class and
// the text of `hr`) and returns hr, or DISP_E_EXCEPTION for 0.
HRESULT ReportError(const IID& iid, HRESULT hr) noexcept;

}  // namespace probedrive
