// The failure of a step of the program: a number (an HRESULT or the program's own error number),
// where it happened and what it means, as the message boxes show it ("Error N: ...").
#pragma once

#include <QString>

#include <exception>

#include "com/types.h"

struct CartError : std::exception {
    CartError(HRESULT number, QString description, QString source = {})
        : Number(number), Description(std::move(description)), Source(std::move(source)) {}
    const char* what() const noexcept override { return "cablecart error"; }

    HRESULT Number;
    QString Description;
    QString Source;
};

// The words for a code that comes without a description: the words of a failed file write or
// read (errorhandling/FileFailure.h, the same for every output type), else the system's text,
// else the message table's (the servers post no description with the codes of their own), all
// through the translator (common/FailureWords.h).
QString CodeText(HRESULT hr);
// The error of a failed call on this thread: its number, and the description the failing object
// posted as error information (through the translator), else CodeText.
CartError ErrorFromCall(HRESULT hr);
// Throws ErrorFromCall(hr) when hr is a failure.
void CheckCall(HRESULT hr);
// The error of whatever a step threw: a CartError as it is; a runtime error by its number; any
// other failure as E_FAIL with its text.
CartError ErrorFromException(std::exception_ptr failure);
