// The application shell as the document and views see it, for tests: settings held in fields,
// texts untranslated (the placeholders replaced), number texts after the program's rules with
// the real unit converter, and every message, log entry, wait cursor and started program
// recorded instead of shown.
#pragma once

#include <QLineEdit>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "com/com.h"
#include "data/CAppThreshold.h"
#include "data/ComText.h"
#include "data/Failure.h"
#include "data/ResultsShell.h"
#include "dialogs/LongWork.h"
#include "tallyworks/tallyworks.h"
#include "unitconverter/metrand.h"

namespace lossdesktest {

using lossdesk::Failure;

class FakeSettings : public lossdesk::ResultsSettings {
public:
    LONG MeasurmentSystem() const override { return measurmentSystem; }
    LONG ResultPowerUnit() const override { return resultPowerUnit; }
    bool DisplayReference() const override { return displayReference; }
    bool DisplayOrlMax() const override { return displayOrlMax; }
    QString CableCustom1() const override { return cableCustom1; }
    QString CableCustom2() const override { return cableCustom2; }
    QString JobCustom1() const override { return jobCustom1; }
    QString JobCustom2() const override { return jobCustom2; }
    LONG CableNameCounterPart() const override { return counterPart; }
    void SetCableNameCounterPart(LONG value) override { counterPart = value; }
    QString CableName() const override { return QStringLiteral("Cable%1").arg(counterPart, 3, 10, QLatin1Char('0')); }
    QString DataPath() const override { return dataPath; }
    LONG Language() const override { return language; }
    lossdesk::CAppThreshold& Threshold() override { return *threshold; }

    LONG measurmentSystem = Metrand::EUNITS_km;
    LONG resultPowerUnit = Metrand::EUNITS_dBm;
    bool displayReference = true;
    bool displayOrlMax = true;
    QString cableCustom1 = QStringLiteral("Custom Cable 1");
    QString cableCustom2 = QStringLiteral("Custom Cable 2");
    QString jobCustom1 = QStringLiteral("Custom Job 1");
    QString jobCustom2 = QStringLiteral("Custom Job 2");
    LONG counterPart = 1;
    QString dataPath = QStringLiteral("/data/OLTS");
    LONG language = 1033;
    std::unique_ptr<lossdesk::CAppThreshold> threshold;
};

// The number texts after the program's rules (untranslated "Invld" and "N/A").
class FakeNumbers : public lossdesk::NumberTexts {
public:
    bool IsValidNumber(double value) const override { return std::isfinite(value); }

    QString FormatSpecialValue(double value, const QString& format) const override {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        if (bits == 0xFFF8000000000000ull) return QStringLiteral("- - - -");
        if (value == INFINITY) return QStringLiteral("++++");
        if (!std::isfinite(value)) return InvalidValueText();
        // "0", "0.00", "0 nm", "0.00 dBm": digits, decimals, then literal text.
        qsizetype at = 0;
        while (at < format.size() && (format[at] == u'0' || format[at] == u'#')) ++at;
        int decimals = 0;
        if (at < format.size() && format[at] == u'.') {
            ++at;
            while (at < format.size() && (format[at] == u'0' || format[at] == u'#')) {
                ++decimals;
                ++at;
            }
        }
        if (value == 0) value = 0;   // no "-0"
        QString text = QString::number(value, 'f', decimals);
        if (text.startsWith(u'-') && text.mid(1).remove(u'0').remove(u'.').isEmpty()) text = text.mid(1);
        return text.replace(u'.', QLocale().decimalPoint()) + format.mid(at);
    }

    QString FormatMeasureValue(double value, LONG unit, double factor, std::optional<int> digits) const override {
        if (!std::isfinite(value)) {
            const auto high = std::bit_cast<std::uint64_t>(value) >> 32;
            return (high & 0x5) == 0x5 ? NotAvailableText() : InvalidValueText();
        }
        double db = 0;
        if (FAILED(SharedMetrand()->Convert(value, unit, Metrand::EUNITS_dB, &db)) || !std::isfinite(db))
            return InvalidValueText();
        db *= factor;
        return digits ? FormatToDigits(db, *digits, nullptr) : FormatSpecialValue(db, QStringLiteral("0.00"));
    }

    QString FormatToDigits(double value, int digits, int* integerDigits) const override {
        int p = 0;
        QString text;
        if (digits < 1) {
            text = QString::number(std::round(value), 'f', 0);
            p = static_cast<int>(text.size()) - (value < 0 ? 1 : 0);
        } else {
            const double whole = std::nearbyint(std::fabs(value));
            const int wholeDigits = static_cast<int>(QString::number(whole, 'f', 0).size());
            const int k = std::max(digits, wholeDigits);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*e", k - 1, value);
            const std::string sci(buffer);
            const auto e = sci.find('e');
            std::string mantissa = sci.substr(0, e);
            const bool negative = !mantissa.empty() && mantissa[0] == '-';
            if (negative) mantissa.erase(0, 1);
            mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
            const int exponent = std::stoi(sci.substr(e + 1)) - (k - 1);
            int decimals = 0;
            if (std::stod(mantissa) == 0) {
                decimals = k - 1;
                p = 1;
                mantissa = std::string(static_cast<std::size_t>(k), '0');
            } else if (exponent < 0) {
                decimals = -exponent;
                p = exponent + digits;
            } else {
                p = digits;
            }
            std::string body = mantissa;
            if (exponent > 0) body += std::string(static_cast<std::size_t>(exponent), '0');
            if (decimals > 0) {
                if (static_cast<int>(body.size()) <= decimals)
                    body.insert(0, std::string(static_cast<std::size_t>(decimals - static_cast<int>(body.size()) + 1), '0'));
                body.insert(body.size() - static_cast<std::size_t>(decimals), 1, '.');
            }
            text = QString::fromStdString((negative && std::stod(mantissa) != 0 ? "-" : "") + body);
            text.replace(u'.', QLocale().decimalPoint());
        }
        if (integerDigits) *integerDigits = p;
        return text;
    }

    void FormatPowerValue(IAutoDigit* table, double value, LONG unit, QString& valueText, QString& unitText,
                          int& integerDigits) const override {
        LONG shownUnit = unit;
        double shown = value;
        LONG digits = 0;
        IMetrand* metrand = SharedMetrand();
        switch (unit) {
        case Metrand::EUNITS_W:
            lossdesk::Check(metrand->ConvertToBestUnit(value, Metrand::EUNITS_W, Metrand::EUNITS_W, &shownUnit, &shown));
            lossdesk::Check(table->get_NumberOfDigitsForValue(Unit_Watt, value, &digits));
            break;
        case Metrand::EUNITS_dBm:
            lossdesk::Check(metrand->Convert(value, Metrand::EUNITS_W, Metrand::EUNITS_dBm, &shown));
            lossdesk::Check(table->get_NumberOfDigitsForValue(Unit_dBm, shown, &digits));
            break;
        case Metrand::EUNITS_dB:
            lossdesk::Check(metrand->Convert(value, Metrand::EUNITS_WattRatio, Metrand::EUNITS_dB, &shown));
            lossdesk::Check(table->get_NumberOfDigitsForValue(Unit_dBm, shown, &digits));
            break;
        default:
            return;
        }
        com::Bstr name;
        lossdesk::Check(metrand->NameFromUnit(shownUnit, &name));
        unitText = lossdesk::ToQString(name);
        valueText = FormatToDigits(shown, static_cast<int>(digits), &integerDigits);
    }

    QString InvalidValueText() const override { return QStringLiteral("Invld"); }
    QString NotAvailableText() const override { return QStringLiteral("N/A"); }
    IMetrand* SharedMetrand() const override {
        if (!m_metrand) lossdesk::Check(com::CreateInstance(CLSID_Metrand, &m_metrand));
        return m_metrand.Get();
    }

private:
    mutable com::ComPtr<IMetrand> m_metrand;
};

struct RecordedMessage {
    lossdesk::ResultsShell::Icon icon;
    QString text;
    QString title;
    HRESULT code = S_OK;   // of a failure shown
};

class RecordingExporter : public lossdesk::ResultsExporter {
public:
    explicit RecordingExporter(std::vector<QString>& calls, bool fail) : m_calls(calls), m_fail(fail) {}
    void ExportToFile(ICable*, const QString& path) override {
        m_calls.push_back(QStringLiteral("ExportToFile ") + path);
        if (m_fail) throw Failure(E_FAIL, QStringLiteral("export failed"));
    }
    void CopyToClipboard(ICable*) override {
        m_calls.push_back(QStringLiteral("CopyToClipboard"));
        if (m_fail) throw Failure(E_FAIL, QStringLiteral("copy failed"));
    }

private:
    std::vector<QString>& m_calls;
    bool m_fail;
};

class FakeShell : public lossdesk::ResultsShell {
public:
    QString WorkFile() const override { return workFile; }
    void SetWorkFile(const QString& path) override { workFile = path; }
    bool WorkFileModified() const override { return modified; }
    void SetWorkFileModified(bool value) override { modified = value; }
    bool WorkFileGeneratedName() const override { return generatedName; }
    void SetWorkFileGeneratedName(bool value) override { generatedName = value; }
    bool ConfirmDeleteFiber() const override { return confirmDelete; }
    void SetConfirmDeleteFiber(bool value) override { confirmDelete = value; }
    bool Offline() const override { return offline; }
    bool ShowButtons() const override { return showButtons; }
    QString AppTitle() const override { return QStringLiteral("Lossdesk"); }
    QString ProgramTitle() const override { return QStringLiteral("Lossdesk"); }
    QString ErrorTitlePrefix() const override { return QStringLiteral("Error - "); }
    QString WarningTitlePrefix() const override { return QStringLiteral("Warning! - "); }

    lossdesk::ResultsSettings& Config() override { return settings; }
    const lossdesk::NumberTexts& Numbers() const override { return numbers; }
    QString TranslateText(const QString& text, const QStringList& args) const override {
        QString out = text;
        out.replace(QStringLiteral("%nl%"), QStringLiteral("\n"));
        for (qsizetype i = 0; i < args.size(); ++i) out.replace(QStringLiteral("%%1%").arg(i + 1), args[i]);
        return out;
    }
    void TranslateControls(QWidget*, const QString& section) const override { translatedSections.push_back(section); }

    void ShowErrMessage(const Failure& failure) override {
        messages.push_back({Icon::Exclamation, failure.Description(), ErrorTitlePrefix() + ProgramTitle(), failure.Code()});
    }
    void ShowMessage(Icon icon, const QString& text, const QString& title) override {
        messages.push_back({icon, text, title, S_OK});
        if (onMessage) onMessage();
    }
    void LogError2(const QString& routine, const Failure& failure) override {
        log.push_back(routine + QStringLiteral(": ") + failure.Description());
    }
    void BeginWaitCursor() override { ++waitDepth, ++waitCursors; }
    void EndWaitCursor() override { --waitDepth; }

    void ShowNextFiberName() override { ++nextFiberNameShown; }
    void DoSaveFile(bool saveAs) override { saveFileCalls.push_back(saveAs); }
    void ShowTextBoxKeyboard(QLineEdit*, bool, const QString& title, const QString&) override {
        keyboardTitles.push_back(title);
    }
    std::unique_ptr<lossdesk::ResultsExporter> NewConverter() override {
        if (!haveConverter) return nullptr;
        return std::make_unique<RecordingExporter>(exporterCalls, failExport);
    }
    QString ProgramFolder() const override { return programFolder; }
    bool StartDetached(const QString& program, const QStringList& arguments) override {
        started.push_back(program + QStringLiteral(" | ") + arguments.join(QStringLiteral(" | ")));
        return startSucceeds;
    }
    void RunLongWork(const QString& label, const std::function<void()>& work) override {
        ++longWorks;
        lossdesk::RunLongWork(label, work, longWorkDialogDelay);
    }

    FakeSettings settings;
    FakeNumbers numbers;
    QString workFile;
    bool modified = false;
    bool generatedName = false;
    bool confirmDelete = true;
    bool offline = true;
    bool showButtons = false;
    mutable std::vector<QString> translatedSections;
    std::vector<RecordedMessage> messages;
    std::function<void()> onMessage;
    std::vector<QString> log;
    int waitDepth = 0;
    int waitCursors = 0;
    int nextFiberNameShown = 0;
    std::vector<bool> saveFileCalls;
    std::vector<QString> keyboardTitles;
    bool haveConverter = true;
    bool failExport = false;
    std::vector<QString> exporterCalls;
    QString programFolder;
    bool startSucceeds = true;
    std::vector<QString> started;
    int longWorks = 0;
    std::chrono::milliseconds longWorkDialogDelay{500};
};

}  // namespace lossdesktest
