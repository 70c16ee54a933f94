// A ready-made IEnumVARIANT over a snapshot of values (what a collection's _NewEnum hands out).
#pragma once

#include <vector>

#include "com/unknown.h"
#include "com/variant.h"

namespace com {

// A new enumerator holding copies of `items`, positioned at the start.
HRESULT CreateEnumVariant(std::vector<Variant> items, IEnumVARIANT** out);

}  // namespace com
