// CAppConfig: Lossdesk's settings: its folders (made when the object is), the values the
// platform gives (language, colour theme, rights), the user settings kept in the settings
// profile (CXmlParser), the names of the next fibre and cable, and the threshold sets.
//
// The profile's keys, in the order they are saved, with their types and defaults, are the table
// kSettings of CAppConfig.cpp (docs/lossdesk-profile.md lists them). Loading reads each key; a
// stored text that cannot be converted to its setting's type gives that setting its default
// and a warning naming the key, and the load goes on; the threshold sets are always loaded.
// Saving writes every key into the profile in memory and the file once; its result is 0 or the
// errno value of a failed write (the old file then stays).
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <span>

#include "ThresholdSets.h"
#include "appstub/platform_rights.h"

class CXmlParser;
struct SettingRow;

class CAppConfig {
public:
    struct Services {
        // Translates a default's English text (ModGlobal.TranslateText once the context exists).
        std::function<QString(const QString&)> translate;
        // Receives the warnings of a load.
        std::function<void(const QString& text, const QString& source)> warn;
        // Makes the collection of threshold sets on its first use.
        std::function<std::unique_ptr<IThresholdSets>()> thresholdSets;
        appstub::RightsSource rights;
    };

    // Reads the platform's folders and rights and makes the data, report, report-images and
    // configuration folders; throws AppError when a folder cannot be made. Each folder is then
    // used only when it is the user's own (sys::JudgeOwnFolder: theirs, nobody else may write it
    // or a folder above it, reached without another user's link), as ssh treats ~/.ssh: a
    // folder that is not is not used at all (nothing read from it, nothing made or written in
    // it), its path is empty, and FolderRefusals says why in words. The report and its images
    // folder go with the data folder that holds them.
    explicit CAppConfig(Services services);
    ~CAppConfig();
    CAppConfig(const CAppConfig&) = delete;
    CAppConfig& operator=(const CAppConfig&) = delete;

    // Folders and fixed values.
    QString AppPath() const { return m_appPath; }
    void SetAppPath(const QString& path) { m_appPath = path; }
    QString ConfigPath() const { return m_configPath; }
    QString DataPath() const { return m_dataPath; }
    void SetDataPath(const QString& path) { m_dataPath = path; }
    QString ReportPath() const { return m_reportPath; }
    QString PrintPath() const { return m_printPath; }
    // Empty when the report folder is not used.
    QString PrintImagesPath() const;
    // The words for each folder of the program's own that is not used ("The folder /tmp/OLTS is
    // not used: it belongs to another user (uid 1000)."), in the order data, configuration.
    QStringList FolderRefusals() const;
    // Why the report folder (and its images) is not used; empty when it is used.
    QString ReportFolderRefusal() const { return m_reportRefusal; }
    QString DictionaryFile() const { return m_dictionaryFile; }
    QString CableExtension() const { return QStringLiteral("olts"); }
    void SetSerialNumber(const QString& serial) { m_serialNumber = serial; }
    QString SerialNumber() const { return m_serialNumber; }

    // From the platform.
    int Language() const { return m_language; }
    void SetLanguage(int lcid) { m_language = lcid; }
    int ColorTheme() const { return m_colorTheme; }
    bool AllowExitApp() const { return m_allowExit; }
    bool AllowSetupApp() const { return m_allowSetup; }

    // Autonaming.
    QString FiberNameStaticPart() const { return m_fiberStatic; }
    void SetFiberNameStaticPart(const QString& s) { m_fiberStatic = s; }
    QString CableNameStaticPart() const { return m_cableStatic; }
    void SetCableNameStaticPart(const QString& s) { m_cableStatic = s; }
    qint32 FiberNameCounterPart() const { return m_fiberCounter; }
    qint32 CableNameCounterPart() const { return m_cableCounter; }
    // Keep only the last CounterDigits digits of the number.
    void SetFiberNameCounterPart(qint32 n);
    void SetCableNameCounterPart(qint32 n);
    qint16 CounterDigits() const { return m_digits; }
    // Stores it, then cuts both counters to the new width (fibre first).
    void SetCounterDigits(qint16 digits);
    qint16 CounterIncrement() const { return m_increment; }
    void SetCounterIncrement(qint16 increment) { m_increment = increment; }
    QString fiberName() const;
    QString CableName() const;
    // Counter + increment, back to 0 when it outgrows CounterDigits; AppError 6 beyond 32 bits.
    void IncrementFiberName();
    void IncrementCableName();

    // Display and report settings.
    qint32 MeasurmentSystem() const { return m_measurmentSystem; }
    void SetMeasurmentSystem(qint32 unit) { m_measurmentSystem = unit; }
    qint32 ResultPowerUnit() const { return m_resultPowerUnit; }
    void SetResultPowerUnit(qint32 unit) { m_resultPowerUnit = unit; }
    bool DisplayReference() const { return m_displayReference; }
    void SetDisplayReference(bool on) { m_displayReference = on; }
    bool DisplayOrlMax() const { return m_displayOrlMax; }
    void SetDisplayOrlMax(bool on) { m_displayOrlMax = on; }
    QString CableCustom1() const { return m_cableCustom1; }
    void SetCableCustom1(const QString& s) { m_cableCustom1 = s; }
    QString CableCustom2() const { return m_cableCustom2; }
    void SetCableCustom2(const QString& s) { m_cableCustom2 = s; }
    QString JobCustom1() const { return m_jobCustom1; }
    void SetJobCustom1(const QString& s) { m_jobCustom1 = s; }
    QString JobCustom2() const { return m_jobCustom2; }
    void SetJobCustom2(const QString& s) { m_jobCustom2 = s; }
    bool ShowMessage() const { return m_showMessage; }
    void SetShowMessage(bool on) { m_showMessage = on; }
    bool CheckInstance() const { return false; }
    bool OpenConfigAtStartup() const { return m_loadStartup; }
    void SetOpenConfigAtStartup(bool on) { m_loadStartup = on; }
    bool SaveConfigAtShutdown() const { return m_saveOnClose; }
    void SetSaveConfigAtShutdown(bool on) { m_saveOnClose = on; }
    QString LastConfigFile() const { return m_lastConfigFile; }
    void SetLastConfigFile(const QString& s) { m_lastConfigFile = s; }
    bool GraphWhiteBackground() const { return m_whiteBackground; }
    void SetGraphWhiteBackground(bool on) { m_whiteBackground = on; }
    QString LogoFileName() const { return m_logoFileName; }
    QString ReportName() const { return m_reportName; }
    // Each stores the text and saves the profile (SaveConfig(false)); the save's result.
    int SetLogoFileName(const QString& s);
    int SetReportName(const QString& s);

    IThresholdSets& Threshold();

    // The profile.
    void InitXML();
    bool IsModuleSNExist();
    void SetDefaultValues();
    void LoadConfig();
    // 0 when saved, else an errno value. Nothing is written (0) once SetProfileUnread was called.
    int SaveConfig(bool saveThresholds);
    // This run reads no profile (an instrument's panel): no save writes it, so the settings the
    // user keeps there are never replaced by the defaults this run holds.
    void SetProfileUnread() { m_profileUnread = true; }

    // The profile's keys in the order they are saved.
    static QStringList Keys();

    // A default's English text through the translator.
    QString Translated(const QString& english) const;

private:
    static std::span<const SettingRow> Rows();
    void Warn(const QString& text) const;

    Services m_services;
    std::unique_ptr<CXmlParser> m_parser;
    std::unique_ptr<IThresholdSets> m_thresholds;

    QString m_appPath = QStringLiteral("OLTS");
    QString m_configPath, m_dataPath, m_reportPath, m_printPath, m_dictionaryFile, m_serialNumber;
    QString m_dataRefusal, m_reportRefusal, m_configRefusal;
    int m_language = 0, m_colorTheme = 0;
    bool m_allowExit = true, m_allowSetup = true;

    bool m_showMessage = false;
    QString m_fiberStatic, m_cableStatic;
    qint32 m_fiberCounter = 0, m_cableCounter = 0;
    qint16 m_digits = 3, m_increment = 1;
    bool m_loadStartup = true, m_saveOnClose = true;
    bool m_profileUnread = false;
    QString m_lastConfigFile;
    bool m_whiteBackground = true;
    QString m_logoFileName = QStringLiteral("logo_quorvel.gif");
    QString m_reportName;
    qint32 m_measurmentSystem = 1003, m_resultPowerUnit = 140000;
    bool m_displayReference = true, m_displayOrlMax = true;
    QString m_cableCustom1, m_cableCustom2, m_jobCustom1, m_jobCustom2;
};
