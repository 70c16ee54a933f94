// CError: the snapshot of the failure being handled, with the catching routine's name and what
// it was doing. Made inside a catch block, it records the exception in flight; made anywhere
// else, it records number 0 and empty texts.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>

class CError {
public:
    // The exception being handled (std::current_exception()).
    CError();
    explicit CError(std::exception_ptr failure);

    std::int32_t Number = 0;
    QString Description;
    QString Source;
    std::int32_t LastDllError = 0;
    QString HelpFile;
    std::int32_t HelpContext = 0;
    QString Routine;
    QString RoutineDesc;

    // Source, then ":" and the routine when there is one.
    QString SourceEx() const;
    // Description, then a line break and the routine's description when there is one.
    QString DescriptionEx() const;
    const CError& Self() const { return *this; }
    // Throw an AppError made of the record (the extended texts for RaiseEx).
    [[noreturn]] void Raise() const;
    [[noreturn]] void RaiseEx() const;
};
