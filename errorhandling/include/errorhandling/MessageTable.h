// The message table of the system's own error codes (0xC5xxxxxx): the same table in both
// servers, which take a failure's text from it, and in the two programs, which show its text for
// a failure that comes back from a server without a description of its own.
//
//   QString text = QString::fromStdString(QuorvelError::FailureCodeText(hr));   // "" for neither
#pragma once

#include <string>

#include "com/types.h"

namespace QuorvelError {

// The table's text for a code (UTF-8); null for a code it does not hold.
const char* MessageTableText(HRESULT hr) noexcept;

// The words for a failure code: the system's text for it without its final line break, else the
// message table's text; empty when neither has one.
std::string FailureCodeText(HRESULT hr);

}  // namespace QuorvelError
