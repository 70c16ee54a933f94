// The failure that Lossdesk's document and views pass up to the command that started the work:
// the code (an HRESULT), the description shown to the user and the routine it came from.
#pragma once

#include <QString>

#include <exception>
#include <string>

#include "com/types.h"

namespace lossdesk {

// A grid filler that cannot draw its cable reports this code (the object-error base plus 1001).
inline constexpr HRESULT kGridFillFailed = static_cast<HRESULT>(0x800403E9);

class Failure : public std::exception {
public:
    Failure(HRESULT code, QString description, QString source = {})
        : m_code(code), m_description(std::move(description)), m_source(std::move(source)),
          m_what(m_description.toStdString()) {}

    // The failure of a call that answered `code`, described by the system's text for it.
    static Failure FromHResult(HRESULT code, QString source = {});
    // Any exception caught by a handler, as a Failure (a Failure stays what it is).
    static Failure FromCurrentException(QString source = {});

    HRESULT Code() const { return m_code; }
    const QString& Description() const { return m_description; }
    const QString& Source() const { return m_source; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    HRESULT m_code;
    QString m_description;
    QString m_source;
    std::string m_what;
};

// Throws the Failure of a failed HRESULT; success codes (S_FALSE, fit statuses) pass.
inline void Check(HRESULT hr) {
    if (hr < 0) throw Failure::FromHResult(hr);
}

}  // namespace lossdesk
