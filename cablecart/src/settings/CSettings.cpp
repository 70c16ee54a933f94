/*
 * Holds the program's options, carries them between memory and the registry, and builds output
 * file names from them. LoadSettings and SaveSettings work on the same key under HKEY_CURRENT_USER
 * and must agree on value names and on how flags and numbers are stored. Numbers come back from
 * CRegistry as text, so LongOr and FlagOr parse them and put a fallback in place of text that is
 * no number. OutputFileName joins the pieces whose sizes CableNames::BudgetFor reckons with.
 */
#include "settings/CSettings.h"

#include <cmath>
#include <limits>

#include "com/oleauto.h"
#include "cables/CableNames.h"
#include "common/CHelpSupport.h"
#include "ports/CComInfo.h"
#include "settings/CRegistry.h"

namespace {

// A stored number read back as text: a 32-bit whole number (halves to even), or nothing when
// the text is not a number or does not fit.
std::optional<std::int32_t> ToLong(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d);
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

std::int32_t LongOr(const QString& text, std::int32_t fallback) { return ToLong(text).value_or(fallback); }

// A stored flag: true exactly when the number is -1.
bool FlagOr(const QString& text, bool fallback) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return fallback;
    return d == -1.0;
}

}  // namespace

CSettings::CSettings() : HelpSupport(std::make_unique<CHelpSupport>()) {}

CSettings::~CSettings() = default;

void CSettings::SetBaudRate(std::int32_t rate) {
    // The smallest 32-bit number has no positive counterpart, so negating it would overflow; it
    // becomes the default rate. Other negative rates lose their sign: -9600 gives 9600.
    m_baudRate = rate == std::numeric_limits<std::int32_t>::min() ? kDefaultBaudRate : (rate < 0 ? -rate : rate);
}

QString CSettings::OutputTypeText() const {
    switch (m_outputType) {
        case 0: return QStringLiteral("olts");
        case 1: return QStringLiteral("csv");
        case 2: return QStringLiteral("txt");
        case 3: return QStringLiteral("xml");
        default: return QString();
    }
}

QString CSettings::DatePart(DATE date) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st)) return QString();
    // An underscore, ten characters of date, an underscore and five of time make 17, the number
    // CableNames::kDateBytes reserves; a change of format must change both.
    return QString::asprintf("_%04u-%02u-%02u_%02u-%02u", unsigned(st.wYear), unsigned(st.wMonth), unsigned(st.wDay),
                             unsigned(st.wHour), unsigned(st.wMinute));
}

QString CSettings::OutputFileName(const QString& cableName, std::optional<DATE> cableDate) const {
    const QString prefixPart = PrefixPart();
    const QString datePart = m_appendDate && cableDate ? DatePart(*cableDate) : QString();
    // The leading dot is checked on the joined name, since it may come from the prefix. Prefix
    // "QUORVEL" in use, name "A_001", no date and type 1 give "QUORVEL_A_001.csv".
    return CableNames::Unhidden(prefixPart + cableName + datePart + QLatin1Char('.') + OutputTypeText());
}

QString CSettings::PrefixPart() const { return m_usePrefix ? m_prefix + QLatin1Char('_') : QString(); }

void CSettings::LoadSettings(const CComPorts& ports) {
    // eErrorThrow keeps its default 1, so a failed read does not raise here.
    CRegistry reg;
    reg.SetRoot(CRegistry::HKEY_CURRENT_USER, QString::fromLatin1(kRegistryKey));
    m_destPath = reg.GetValue(m_destPath, QStringLiteral("DestPath"));
    m_sourcePath = reg.GetValue(m_sourcePath, QStringLiteral("SourcePath"));
    if (!ports.Empty()) {
        // "COM3" gives "3"; this first port stands in when no number is stored or the stored one
        // cannot be parsed.
        const QString first = ports.At(0).ComPortName().mid(3);
        m_comPort = LongOr(reg.GetValue(first, QStringLiteral("ComPort")), LongOr(first, 0));
    } else {
        m_comPort = 0;
    }
    const auto baud = ToLong(reg.GetValue(QStringLiteral("115200"), QStringLiteral("BaudRate")));
    SetBaudRate(baud.value_or(kDefaultBaudRate));
    m_appendDate = FlagOr(reg.GetValue(QStringLiteral("-1"), QStringLiteral("UseDateTime")), true);
    m_usePrefix = FlagOr(reg.GetValue(QStringLiteral("-1"), QStringLiteral("UsePrefix")), true);
    m_prefix = reg.GetValue(QStringLiteral("QUORVEL"), QStringLiteral("Prefix"));
    m_outputType = LongOr(reg.GetValue(QStringLiteral("0"), QStringLiteral("OutputType")), 0);
    DistanceUnit = LongOr(reg.GetValue(QStringLiteral("1003"), QStringLiteral("DistanceUnit")), kDefaultDistanceUnit);
    PowerUnit = LongOr(reg.GetValue(QStringLiteral("120000"), QStringLiteral("PowerUnit")), kDefaultPowerUnit);
}

void CSettings::SaveSettings() const {
    CRegistry reg;
    reg.SetRoot(CRegistry::HKEY_CURRENT_USER, QString::fromLatin1(kRegistryKey));
    // With eErrorThrow at 1 a failed write raises CartError, and the values after it are not
    // written.
    reg.SetValue(m_sourcePath, QStringLiteral("SourcePath"));
    reg.SetValue(m_destPath, QStringLiteral("DestPath"));
    // LoadSettings sets 0 when there are no ports; not writing it keeps the port stored earlier.
    if (m_comPort != 0) reg.SetValueEx(m_comPort, QStringLiteral("ComPort"), 2);
    reg.SetValueEx(m_baudRate, QStringLiteral("BaudRate"), 2);
    reg.SetValueEx(m_appendDate ? -1 : 0, QStringLiteral("UseDateTime"), 2);
    reg.SetValueEx(m_usePrefix ? -1 : 0, QStringLiteral("UsePrefix"), 2);
    reg.SetValue(m_prefix, QStringLiteral("Prefix"));
    reg.SetValueEx(m_outputType, QStringLiteral("OutputType"), 2);
    reg.SetValueEx(DistanceUnit, QStringLiteral("DistanceUnit"), 2);
    reg.SetValueEx(PowerUnit, QStringLiteral("PowerUnit"), 2);
}
