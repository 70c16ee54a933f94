// Small bridges between the component runtime's types and Qt's: texts, lists of doubles,
// creation by class identifier, and failed calls as the program's failures (AppError).
#pragma once

#include <QString>

#include <vector>

#include "AppError.h"
#include "com/com.h"

namespace lossdesk {

inline QString ToQString(BSTR text) {
    return text ? QString(reinterpret_cast<const QChar*>(text), static_cast<qsizetype>(SysStringLen(text))) : QString();
}

inline QString ToQString(const com::Bstr& text) {
    return ToQString(text.Get());
}

inline com::Bstr ToBstr(const QString& text) {
    return com::Bstr(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// The failure of a call that answered `hr`, described by FailureWords (common/FailureWords.h: a
// failed file write's words, else the system's text for the code, else the message table's, in
// the interface's language); a code with none is named.
AppError ComFailure(HRESULT hr, const QString& source = QStringLiteral("Lossdesk"));

// Throws the failure of a failed HRESULT; success codes (S_FALSE, fit statuses) pass.
inline void Check(HRESULT hr) {
    if (hr < 0) throw ComFailure(hr);
}

// The doubles of a one-dimensional VT_R8 array (which the call takes over and destroys).
std::vector<double> TakeDoubles(SAFEARRAY* array);

template <class T>
com::ComPtr<T> CreateObject(const CLSID& clsid) {
    com::ComPtr<T> object;
    Check(com::CreateInstance(clsid, &object));
    return object;
}

template <class T, class U>
com::ComPtr<T> Query(const com::ComPtr<U>& from) {
    com::ComPtr<T> to;
    Check(from.As(to));
    return to;
}

}  // namespace lossdesk
