// CSettings: the settings of the program. Ten values are kept between runs in the current
// user's registry (key "SOFTWARE\QUORVEL\Cartwell"); the rest (command-line and platform
// options, the answers of the overwrite question, the help object) live for one run. It also
// names every output file of a handheld transfer.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "com/types.h"

class CComPorts;
class CHelpSupport;

class CSettings {
public:
    static constexpr const char* kRegistryKey = "SOFTWARE\\QUORVEL\\Cartwell";
    static constexpr std::int32_t kDefaultBaudRate = 115200;
    static constexpr std::int32_t kDefaultDistanceUnit = 1003;   // km
    static constexpr std::int32_t kDefaultPowerUnit = 120000;    // W

    CSettings();
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // The stored values.
    QString SourcePath() const { return m_sourcePath; }
    void SetSourcePath(const QString& path) { m_sourcePath = path; }
    QString DestPath() const { return m_destPath; }
    void SetDestPath(const QString& path) { m_destPath = path; }
    // The port in use this session; 0 ("no port") when no serial port was found at start.
    std::int32_t ComPort() const { return m_comPort; }
    // The user's choice of port: in use from now on, and stored by the next save.
    void SetComPort(std::int32_t port) { m_comPort = port; }
    std::int32_t BaudRate() const { return m_baudRate; }
    // Stores the absolute value; one that does not fit (the most negative number) stores the
    // default.
    void SetBaudRate(std::int32_t rate);
    bool AppendDate() const { return m_appendDate; }
    void SetAppendDate(bool on) { m_appendDate = on; }
    bool UsePrefix() const { return m_usePrefix; }
    void SetUsePrefix(bool on) { m_usePrefix = on; }
    QString Prefix() const { return m_prefix; }
    void SetPrefix(const QString& prefix) { m_prefix = prefix; }
    std::int32_t OutputType() const { return m_outputType; }
    void SetOutputType(std::int32_t type) { m_outputType = type; }

    std::int32_t DistanceUnit = kDefaultDistanceUnit;
    std::int32_t PowerUnit = kDefaultPowerUnit;
    std::unique_ptr<CHelpSupport> HelpSupport;
    std::int32_t AppMode = 1;   // 1 normal, 2 simple (the handheld source only)
    std::int32_t ColorTheme = 0;
    bool UseVirtualKbd = false;
    std::int32_t VirtualKbdLayout = 0;
    std::int32_t AppID = 0;
    QString AppSubPath;
    bool DoNotConfirmOverwrite = false;
    bool OverwriteCancel = false;
    std::int32_t LanguageID = 0;

    // "olts", "csv", "txt" or "xml" for output types 0 to 3; empty for any other.
    QString OutputTypeText() const;
    // The name of an output file, without folder: the prefix and "_" (when used), the cable
    // name, "_yyyy-MM-dd_HH-mm" of the date (when dates are used and one is given), "." and the
    // extension, joined as they are: nothing in them is translated or expanded. A leading "."
    // (a prefix ".lab") becomes "_": an output file is never hidden.
    QString OutputFileName(const QString& cableName, std::optional<DATE> cableDate = std::nullopt) const;
    // What output names begin with: the prefix and "_" when the prefix is used, else nothing.
    QString PrefixPart() const;
    // The date part of an output name ("_2004-01-13_23-30").
    static QString DatePart(DATE date);

    // Reads the ten stored values; a missing value, or a number value that is not a number,
    // gives that value's default. The port's default is the first port found (its digits after
    // "COM"); with no port found, ComPort is 0 and the stored value is not read.
    void LoadSettings(const CComPorts& ports);
    // Writes the ten stored values; a failure raises CartError (the values written before it
    // stay written). No port (0) is never written: the user's stored port is kept over a session
    // without a serial port, until the user picks another.
    void SaveSettings() const;

private:
    QString m_sourcePath, m_destPath;
    std::int32_t m_comPort = 0;
    std::int32_t m_baudRate = kDefaultBaudRate;
    bool m_appendDate = true;
    bool m_usePrefix = true;
    QString m_prefix = QStringLiteral("QUORVEL");
    std::int32_t m_outputType = 0;
};
