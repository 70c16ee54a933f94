// Text properties of the results objects: a get hands out a new BSTR made by converting the
// stored text to the system's ANSI code page and back (a character the code page cannot hold
// comes back as its default character); a null stored text gives a null BSTR. A put stores the
// text as given.
#pragma once

#include "com/bstr.h"
#include "errorhandling/TextUtils.h"

namespace tallyworks {

using QuorvelError::GetAnsiText;

// A plain copy (for the classes whose texts are not converted).
inline HRESULT GetPlainText(const com::Bstr& stored, BSTR* out) {
    if (!out) return E_POINTER;
    return stored.CopyTo(out);
}

inline void PutText(com::Bstr& stored, BSTR value) { stored = com::Bstr::Copy(value); }

// A text as it enters a field of the classes that keep texts as plain strings: the given text
// up to its first null character. A null text stays null, or becomes empty for the classes
// that keep no null texts.
enum class NullText { Keep, Empty };
inline com::Bstr TextUpToNul(BSTR value, NullText null = NullText::Keep) {
    if (!value && null == NullText::Keep) return com::Bstr();
    const std::u16string_view all = value ? std::u16string_view(value, SysStringLen(value)) : std::u16string_view();
    return com::Bstr(all.substr(0, all.find(u'\0')));
}

}  // namespace tallyworks
