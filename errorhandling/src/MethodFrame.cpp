/*
 * Traces a failed check with its expression, place and code, then throws it as an ECOMError; null
 * strings become empty first, since "%s" needs valid pointers.
 */
#include "errorhandling/MethodFrame.h"

#include "Trace.h"

namespace QuorvelError::detail {

void RaiseCheckFailure(const char* expression, HRESULT hr, const char* file, int line) {
    if (!expression) expression = "";
    if (!file) file = "";
    XTRACE("'%s' failed at file='%s', line=%d, code=0x%X\n", expression, file, line, static_cast<unsigned>(hr));
    ECOMError error(hr);
    TraceFailure(error, expression, file, line, static_cast<DWORD>(hr));
    throw ECOMError(error);
}

}  // namespace QuorvelError::detail
