// Calls into the instrument driver. A failed call reaches the reader's clients as E_UNEXPECTED,
// whatever code the driver gave (its clients only test for failure); the driver's own code goes
// to the failure trace together with the call that failed.
#pragma once

#include "errorhandling/MethodFrame.h"

namespace formatworks {

inline void CheckDriverResult(const char* expression, HRESULT hr, const char* file, int line) {
    if (SUCCEEDED(hr)) return;
    try {
        // The trace record of the driver's own code (and its error information taken away).
        QuorvelError::CheckHResult(expression, hr, file, line);
    } catch (const QuorvelError::ECOMError&) {
    }
    QuorvelError::CheckCondition(expression, false, E_UNEXPECTED, file, line);
}

}  // namespace formatworks

#define XCHECK_DRIVER(expr) ::formatworks::CheckDriverResult(#expr, (expr), __FILE__, __LINE__)
