/*
 * Keeps the program's settings in members and moves them to and from an XML profile by way of one
 * table of rows. The constructor works out the folders and judges whether they may be used,
 * InitXML then opens the profile, and LoadConfig fills the members; in the other order LoadConfig
 * finds no document and changes no table setting. SaveConfig writes the same rows back and can
 * save the threshold sets as well. The fibre and cable names are made of a fixed text and a
 * counter held to a set number of digits. Problems with the profile become warnings, so the
 * program can run without it.
 */
#include "CAppConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "AppError.h"
#include "CXmlParser.h"
#include "ModGlobal.h"
#include "appstub/platform_settings.h"
#include "system/files.h"

// How a setting is stored in the profile.
enum class Stored { Boolean, Int16, Int32, Text, MinusOneOrZero };

// One row of the profile's table: the key, how it is stored, the member and its default.
struct SettingRow {
    const char* key;
    Stored stored;
    // The member's type must agree with `stored`: Assign and Stores pick the alternative by
    // `stored`, and std::get throws std::bad_variant_access when a row mixes them up.
    std::variant<bool CAppConfig::*, qint16 CAppConfig::*, qint32 CAppConfig::*, QString CAppConfig::*> member;
    // A function rather than a value, so that the translator and serial number in force at loading
    // time are used.
    QVariant (*defaultValue)(const CAppConfig&);
};

namespace {

// Defaults: plain values, texts the translator gives, and one made of the serial number.
template <bool V> QVariant Bool(const CAppConfig&) { return V; }
template <int V> QVariant Int(const CAppConfig&) { return V; }
QVariant Fiber(const CAppConfig& c) { return c.Translated(QStringLiteral("Fiber")); }
QVariant CableText(const CAppConfig& c) { return c.Translated(QStringLiteral("Cable")); }
QVariant LastConfig(const CAppConfig& c) { return QStringLiteral("DefaultConfig ") + c.SerialNumber() + QStringLiteral(".QXC"); }
QVariant Logo(const CAppConfig&) { return QStringLiteral("logo_quorvel.gif"); }
QVariant Report(const CAppConfig& c) { return c.Translated(QStringLiteral("Bisweep Report")); }
QVariant Custom1(const CAppConfig& c) { return c.Translated(QStringLiteral("Custom Cable 1")); }
QVariant Custom2(const CAppConfig& c) { return c.Translated(QStringLiteral("Custom Cable 2")); }
QVariant Job1(const CAppConfig& c) { return c.Translated(QStringLiteral("Custom Job 1")); }
QVariant Job2(const CAppConfig& c) { return c.Translated(QStringLiteral("Custom Job 2")); }

// A decimal text (either separator) read as a number; nothing when it is none.
std::optional<double> Number(const QVariant& v) {
    // True counts as -1, the same value MinusOneOrZero settings are stored with.
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1.0 : 0.0;
    bool ok = false;
    // The C locale is tried first, so "2.5" reads the same whatever the user's locale; a text it
    // refuses gets a second try in the default locale.
    double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
    if (!ok) d = QLocale().toDouble(v.toString().trimmed(), &ok);
    // Texts such as "inf" or "nan" can convert without an error, so they are turned away here
    // together with empty and non-numeric texts.
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Takes the words True and False in any letter case, else a number, where anything but zero is
// true: "-1" and "2" both give true.
std::optional<bool> ToBool(const QVariant& v) {
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    if (const auto n = Number(v)) return *n != 0.0;
    return std::nullopt;
}

// Rounded half to even into the range of T.
template <class T>
std::optional<T> ToWhole(const QVariant& v) {
    const auto n = Number(v);
    if (!n) return std::nullopt;
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and put
    // back afterwards. With it 2.5 gives 2 and 3.5 gives 4.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(*n);
    std::fesetround(saved);
    // Tested after rounding and before the cast, as casting a double outside T's range is
    // undefined. For qint16, 32767.4 becomes 32767 and fits, while 32767.5 becomes 32768 and is
    // refused.
    if (r < std::numeric_limits<T>::min() || r > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(r);
}

// Kept out of the table because its value comes from the threshold collection and not from a
// member; Keys, LoadConfig and SaveConfig each handle it after the rows.
const char kCurrentThreshold[] = "CurrentThreshold";

// Puts a value read from the profile (or a default) into the member; false when it cannot be
// converted to the member's type.
bool Assign(CAppConfig& c, const SettingRow& row, const QVariant& value) {
    switch (row.stored) {
        case Stored::Boolean:
            // The comma expression assigns first and then returns true. When the conversion fails
            // the member is left untouched, which lets LoadConfig try the default next.
            if (const auto b = ToBool(value)) return c.*std::get<bool CAppConfig::*>(row.member) = *b, true;
            return false;
        // Goes through Number and not ToBool, so the text "True" is refused here although a
        // Boolean row would take it.
        case Stored::MinusOneOrZero:
            if (const auto n = Number(value)) return c.*std::get<bool CAppConfig::*>(row.member) = *n != 0.0, true;
            return false;
        case Stored::Int16:
            if (const auto n = ToWhole<qint16>(value)) return c.*std::get<qint16 CAppConfig::*>(row.member) = *n, true;
            return false;
        case Stored::Int32:
            if (const auto n = ToWhole<qint32>(value)) return c.*std::get<qint32 CAppConfig::*>(row.member) = *n, true;
            return false;
        case Stored::Text:
            c.*std::get<QString CAppConfig::*>(row.member) = value.toString();
            return true;
    }
    return false;
}

// The reverse of Assign: each value is given in the form that Assign can read back for the same
// kind of row.
QVariant Stores(const CAppConfig& c, const SettingRow& row) {
    switch (row.stored) {
        case Stored::Boolean: return c.*std::get<bool CAppConfig::*>(row.member);
        case Stored::MinusOneOrZero: return c.*std::get<bool CAppConfig::*>(row.member) ? -1 : 0;
        case Stored::Int16: return c.*std::get<qint16 CAppConfig::*>(row.member);
        case Stored::Int32: return c.*std::get<qint32 CAppConfig::*>(row.member);
        case Stored::Text: return c.*std::get<QString CAppConfig::*>(row.member);
    }
    return {};
}

// The last `digits` decimal digits of a counter (none for 0 or fewer).
qint32 CutToDigits(qint32 n, qint16 digits) {
    QString s = QString::number(n);
    // Cuts from the left: with 3 digits 12345 becomes "345", and 12005 becomes "005", that is 5,
    // which Name pads to three places again. A minus sign counts as a character.
    if (s.size() > digits) s = digits > 0 ? s.right(digits) : QString();
    bool ok = false;
    const qint32 v = s.toInt(&ok);
    // Reached when the cut text no longer fits: -2147483648 with 10 digits leaves 2147483648, one
    // above the qint32 maximum.
    if (!s.isEmpty() && !ok) throw AppError(13, QStringLiteral("Type mismatch"));
    return s.isEmpty() ? 0 : v;
}

QString Name(const QString& staticPart, qint32 counter, qint16 digits) {
    // With no digits the name is the fixed part alone. Otherwise the counter is padded with zeros,
    // so "Fiber", 7 and 3 digits give "Fiber007"; a longer counter is not cut here.
    if (digits <= 0) return staticPart;
    return staticPart + QString::number(counter).rightJustified(digits, QLatin1Char('0'));
}

qint32 Incremented(qint32 counter, qint16 increment, qint16 digits) {
    // Added in 64 bits, so that a sum outside qint32 is seen and reported instead of overflowing.
    const qint64 next = qint64(counter) + increment;
    if (next < std::numeric_limits<qint32>::min() || next > std::numeric_limits<qint32>::max())
        throw AppError(kErrorOverflow, QStringLiteral("Overflow"));
    // A counter that outgrows its digits starts again at 0: with 3 digits and a step of 1, 999
    // leads to 1000, four characters, hence 0. Zero digits give 0 each time.
    return QString::number(next).size() > digits ? 0 : static_cast<qint32>(next);
}

}  // namespace

std::span<const SettingRow> CAppConfig::Rows() {
    // Loading, saving and Keys walk this one table, so a new stored setting needs its row here and
    // nowhere else. The key is the name the profile is searched by: changing its spelling would
    // cut the setting off from values already saved. The array is static, so the returned span
    // stays valid.
    static const SettingRow rows[] = {
        {"ShowMsg", Stored::Boolean, &CAppConfig::m_showMessage, Bool<false>},
        {"FiberStaticPart", Stored::Text, &CAppConfig::m_fiberStatic, Fiber},
        {"FiberCounterPart", Stored::Int32, &CAppConfig::m_fiberCounter, Int<0>},
        {"CableStaticPart", Stored::Text, &CAppConfig::m_cableStatic, CableText},
        {"CableCounterPart", Stored::Int32, &CAppConfig::m_cableCounter, Int<0>},
        {"Digits", Stored::Int16, &CAppConfig::m_digits, Int<3>},
        {"Increment", Stored::Int16, &CAppConfig::m_increment, Int<1>},
        {"LoadStartup", Stored::MinusOneOrZero, &CAppConfig::m_loadStartup, Int<-1>},
        {"SaveOnClose", Stored::MinusOneOrZero, &CAppConfig::m_saveOnClose, Int<-1>},
        {"LastConfigFile", Stored::Text, &CAppConfig::m_lastConfigFile, LastConfig},
        {"Background", Stored::Boolean, &CAppConfig::m_whiteBackground, Bool<true>},
        {"LogoFileName", Stored::Text, &CAppConfig::m_logoFileName, Logo},
        {"ReportName", Stored::Text, &CAppConfig::m_reportName, Report},
        {"MeasurmentSystem", Stored::Int32, &CAppConfig::m_measurmentSystem, Int<1003>},
        {"ResultPowerUnit", Stored::Int32, &CAppConfig::m_resultPowerUnit, Int<140000>},
        {"DisplayReference", Stored::Boolean, &CAppConfig::m_displayReference, Bool<true>},
        {"DisplayOrlMax", Stored::Boolean, &CAppConfig::m_displayOrlMax, Bool<true>},
        {"CableCustom1", Stored::Text, &CAppConfig::m_cableCustom1, Custom1},
        {"CableCustom2", Stored::Text, &CAppConfig::m_cableCustom2, Custom2},
        {"JobCustom1", Stored::Text, &CAppConfig::m_jobCustom1, Job1},
        {"JobCustom2", Stored::Text, &CAppConfig::m_jobCustom2, Job2},
    };
    return rows;
}

QStringList CAppConfig::Keys() {
    QStringList keys;
    for (const SettingRow& row : Rows()) keys << QString::fromLatin1(row.key);
    keys << QString::fromLatin1(kCurrentThreshold);
    return keys;
}

namespace {

// Makes the folder when it is missing (never in a folder that is not a place for the user's own)
// and judges it: empty when it is the user's own; else the words that say it is not used, and
// why. A folder that cannot be made for another cause (a file at its name, a read-only file
// system) ends the program's start as before.
QString OwnFolder(const QString& folder) {
    std::string why;
    const int err = sys::MakeOwnFolder(QFile::encodeName(folder).toStdString(), 0755, &why);
    if (err == 0) return QString();
    // EACCES means the folder was judged unsuitable, which the program can live with; other errors
    // are thrown.
    if (err != EACCES) throw AppError(kErrorPathNotFound, QStringLiteral("Path not found: ") + folder);
    return QStringLiteral("The folder %1 is not used: %2.").arg(folder, QString::fromLocal8Bit(why.c_str()));
}

}  // namespace

CAppConfig::CAppConfig(Services services) : m_services(std::move(services)) {
    const appstub::PlatformSettings settings;
    m_configPath = QString::fromStdString(settings.ConfigFolder());
    m_dataPath = QString::fromStdString(settings.DataFolder());
    m_language = settings.LanguageId();
    m_dictionaryFile = ModGlobal::JoinPath(QString::fromStdString(settings.DictionaryFolder()), QStringLiteral("OLTS.dat"));
    m_colorTheme = settings.ColorTheme();

    const appstub::PlatformRights rights(m_services.rights);
    // At access level 2 the exit and setup flags keep their initial values; at other levels the
    // platform's rights decide.
    if (rights.AccessLevel() != 2) {
        m_allowExit = rights.ExitAllowed();
        m_allowSetup = rights.SetupAllowed();
    }

    // Nothing is made inside a folder before it is judged the user's own.
    const QString data = ModGlobal::JoinPath(m_dataPath, m_appPath);
    // Emptied before the check, so that a refused folder leaves no path behind for later code to
    // write to.
    m_dataPath.clear();
    m_dataRefusal = OwnFolder(data);
    if (m_dataRefusal.isEmpty()) {
        m_dataPath = data;
        const QString report = ModGlobal::JoinPath(data, QStringLiteral("Report"));
        m_reportRefusal = OwnFolder(report);
        // The images folder is tried only after Report itself was accepted. A refusal of either
        // leaves both the report and the print path empty.
        if (m_reportRefusal.isEmpty()) m_reportRefusal = OwnFolder(ModGlobal::JoinPath(report, QStringLiteral("images")));
        if (m_reportRefusal.isEmpty()) m_reportPath = m_printPath = report;
    } else {
        // The report folder lies inside the refused one, so it shares the reason; FolderRefusals
        // drops the repeated text.
        m_reportRefusal = m_dataRefusal;
    }
    const QString config = ModGlobal::JoinPath(m_configPath, m_appPath);
    // Judged apart from the data folder: settings can still be loaded and saved when reports
    // cannot, and the other way round.
    m_configRefusal = OwnFolder(config);
    m_configPath = m_configRefusal.isEmpty() ? config : QString();

    // English starting texts, in force until LoadConfig or SetDefaultValues puts translated ones
    // in their place.
    m_fiberStatic = QStringLiteral("Fiber");
    m_cableStatic = QStringLiteral("Cable");
    m_reportName = QStringLiteral("Bisweep Report");
    m_lastConfigFile = LastConfig(*this).toString();
    m_cableCustom1 = QStringLiteral("Custom Cable 1");
    m_cableCustom2 = QStringLiteral("Custom Cable 2");
    m_jobCustom1 = QStringLiteral("Custom Job 1");
    m_jobCustom2 = QStringLiteral("Custom Job 2");
}

CAppConfig::~CAppConfig() = default;

QString CAppConfig::Translated(const QString& english) const {
    return m_services.translate ? m_services.translate(english) : english;
}

void CAppConfig::Warn(const QString& text) const {
    if (m_services.warn) m_services.warn(text, QStringLiteral("CAppConfig::LoadConfig"));
}

// Stays empty when there is no print folder; adding "images" to an empty path would point to a
// place outside the accepted folders.
QString CAppConfig::PrintImagesPath() const {
    return m_printPath.isEmpty() ? QString() : ModGlobal::AddBackslash(m_printPath) + QStringLiteral("images");
}

QStringList CAppConfig::FolderRefusals() const {
    QStringList refusals;
    for (const QString* r : {&m_dataRefusal, &m_reportRefusal, &m_configRefusal})
        if (!r->isEmpty() && !refusals.contains(*r)) refusals << *r;
    return refusals;
}

void CAppConfig::SetFiberNameCounterPart(qint32 n) { m_fiberCounter = CutToDigits(n, m_digits); }
void CAppConfig::SetCableNameCounterPart(qint32 n) { m_cableCounter = CutToDigits(n, m_digits); }

// The new digit count must be set first, because the two setters cut by m_digits. Going from 5 to
// 3 digits turns 12345 into 345, and going back to 5 does not restore it.
void CAppConfig::SetCounterDigits(qint16 digits) {
    m_digits = digits;
    SetFiberNameCounterPart(m_fiberCounter);
    SetCableNameCounterPart(m_cableCounter);
}

QString CAppConfig::fiberName() const { return Name(m_fiberStatic, m_fiberCounter, m_digits); }
QString CAppConfig::CableName() const { return Name(m_cableStatic, m_cableCounter, m_digits); }
void CAppConfig::IncrementFiberName() { m_fiberCounter = Incremented(m_fiberCounter, m_increment, m_digits); }
void CAppConfig::IncrementCableName() { m_cableCounter = Incremented(m_cableCounter, m_increment, m_digits); }

// Saves the whole profile at once but not the threshold sets. The result is SaveConfig's error
// number, 0 for success; on failure the new name still stays in memory.
int CAppConfig::SetLogoFileName(const QString& s) {
    m_logoFileName = s;
    return SaveConfig(false);
}

int CAppConfig::SetReportName(const QString& s) {
    m_reportName = s;
    return SaveConfig(false);
}

// Makes the collection on first use and returns the same one from then on. Without a factory it
// throws, and so does LoadConfig, which calls this in every case.
IThresholdSets& CAppConfig::Threshold() {
    if (!m_thresholds) {
        if (!m_services.thresholdSets)
            throw AppError(kErrorNotSupported, QStringLiteral("This build has no threshold sets."));
        m_thresholds = m_services.thresholdSets();
    }
    return *m_thresholds;
}

void CAppConfig::InitXML() {
    if (!m_configRefusal.isEmpty()) {
        // Another user's folder, or one others may change: their profile is not read.
        if (m_services.warn)
            m_services.warn(m_configRefusal + QStringLiteral(" The settings profile is not read."),
                            QStringLiteral("CAppConfig::InitXML"));
        // Leaves m_parser unset, which LoadConfig answers with a warning and SaveConfig with
        // ENOENT.
        return;
    }
    try {
        auto parser = std::make_unique<CXmlParser>([this](const QString& text) {
            if (m_services.warn) m_services.warn(text, QStringLiteral("CAppConfig::InitXML"));
        });
        // Stored before the profile is opened, so a parser without a document can remain after a
        // failure. That is why the users of m_parser test HasDocument as well as the pointer.
        m_parser = std::move(parser);
        m_parser->OpenProfile(m_configPath);
    } catch (const AppError& e) {
        // The profile is not there: every setting keeps its value, saves fail. The log says why
        // (the file and the reason), and the program goes on.
        if (m_services.warn) m_services.warn(e.Description, QStringLiteral("CAppConfig::InitXML"));
    } catch (...) {
        if (m_services.warn)
            m_services.warn(QStringLiteral("The settings profile cannot be read."), QStringLiteral("CAppConfig::InitXML"));
    }
}

bool CAppConfig::IsModuleSNExist() { return m_parser && m_parser->IsModuleSNExist(m_serialNumber); }

// Resets the naming, background and message settings only; units, report name, custom titles and
// the profile on disk are not touched.
void CAppConfig::SetDefaultValues() {
    m_whiteBackground = true;
    m_fiberStatic = Translated(QStringLiteral("Fiber"));
    m_cableStatic = Translated(QStringLiteral("Cable"));
    m_fiberCounter = m_cableCounter = 0;
    m_digits = 3;
    m_increment = 1;
    m_showMessage = false;
}

// Reads each row for the current serial number, so that number must be set beforehand.
void CAppConfig::LoadConfig() {
    QString current;
    if (!m_parser || !m_parser->HasDocument()) {
        Warn(QStringLiteral("The settings profile is not loaded: the settings keep their values."));
    } else {
        ProfileSetting record;
        for (const SettingRow& row : Rows()) {
            // Worked out for each row even if the profile has a value, because it serves twice:
            // for a missing setting and for one that cannot be converted.
            const QVariant def = row.defaultValue(*this);
            m_parser->GetSettingOrDefault(m_serialNumber, record, QString::fromLatin1(row.key), 0, def);
            if (!Assign(*this, row, record.Value)) {
                // One unreadable value costs only that setting: it gets its default and a warning,
                // and the loop goes on.
                Assign(*this, row, def);
                Warn(QStringLiteral("The setting \"%1\" of the settings profile cannot be read (\"%2\"); its default is used.")
                         .arg(QString::fromLatin1(row.key), record.Value.toString()));
            }
        }
        m_parser->GetSettingOrDefault(m_serialNumber, record, QString::fromLatin1(kCurrentThreshold), 0, QString());
        current = record.Value.toString();
    }
    // Always: otherwise the shut-down save would write an empty current set over the user's.
    Threshold().Init(m_configPath, QStringLiteral("*.threshold"), current);
}

// Returns 0 or an error number: ENOENT without a loaded profile, EINVAL when storing a value
// throws, else what the parser's Save gives. With m_profileUnread set it returns 0 and writes
// nothing.
int CAppConfig::SaveConfig(bool saveThresholds) {
    if (m_profileUnread) return 0;
    if (!m_parser || !m_parser->HasDocument()) return ENOENT;
    try {
        for (const SettingRow& row : Rows())
            m_parser->StoreSetting(m_serialNumber, ProfileSetting{QString::fromLatin1(row.key), 0, Stores(*this, row)});
        QString current;
        // Uses the pointer and not Threshold(), so saving the profile does not create a collection
        // just to ask for its current set. A built-in default set is recorded by its key, another
        // by its bare file name, as LoadConfig passes the folder to Init separately; with no
        // current set the text is empty.
        if (m_thresholds)
            if (const auto set = m_thresholds->CurrentSet())
                current = set->key == QLatin1String(IThresholdSets::kFileDefaultKey) ? set->key
                                                                                     : QFileInfo(set->fileName).fileName();
        m_parser->StoreSetting(m_serialNumber, ProfileSetting{QString::fromLatin1(kCurrentThreshold), 0, current});
    } catch (...) {
        return EINVAL;
    }
    // The profile goes to disk first; if that fails, the threshold sets are not saved either.
    if (const int err = m_parser->Save()) return err;
    if (saveThresholds) Threshold().SaveAll();
    return 0;
}
