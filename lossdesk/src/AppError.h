// The failure Lossdesk's own code raises: an error number, its description and its source, as a
// handler later records them (CError). 0x80040000 and up are the program's own numbers.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

inline constexpr std::int32_t kAppErrorBase = static_cast<std::int32_t>(0x80040000u);
inline constexpr std::int32_t kErrorInvalidNumber = kAppErrorBase + 1;   // ModGlobal.ParseDouble
inline constexpr std::int32_t kErrorOverflow = 6;
inline constexpr std::int32_t kErrorPathNotFound = 76;
inline constexpr std::int32_t kErrorNotSupported = 438;

class AppError : public std::exception {
public:
    AppError(std::int32_t number, QString description, QString source = QStringLiteral("Lossdesk"),
             QString helpFile = QString(), std::int32_t helpContext = 0);

    const char* what() const noexcept override { return m_what.c_str(); }

    std::int32_t Number;
    QString Description;
    QString Source;
    QString HelpFile;
    std::int32_t HelpContext;
    std::int32_t LastDllError = 0;

private:
    std::string m_what;
};
