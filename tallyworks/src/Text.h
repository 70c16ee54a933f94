// Text properties of the results objects: a get hands out a new BSTR made by converting the
// stored text to the system's ANSI code page and back (a character the code page cannot hold
// comes back as its default character); a null stored text gives a null BSTR. A put stores the
// text as given.
#pragma once

#include "com/bstr.h"
#include "system/codepage.h"

namespace tallyworks {

inline HRESULT GetAnsiText(const com::Bstr& stored, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (stored.IsNull()) return S_OK;
    const std::u16string round = sys::AnsiRoundTrip(stored.View());
    *out = SysAllocStringLen(round.data(), static_cast<UINT>(round.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A plain copy (for the classes whose texts are not converted).
inline HRESULT GetPlainText(const com::Bstr& stored, BSTR* out) {
    if (!out) return E_POINTER;
    return stored.CopyTo(out);
}

inline void PutText(com::Bstr& stored, BSTR value) { stored = com::Bstr::Copy(value); }

}  // namespace tallyworks
