// The threshold editor: the values half (see ucThresholdManager.h).

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

#include "data/CThreshold.h"
#include "data/ComText.h"
#include "AppError.h"
#include "CError.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "setup/CTextboxNumber.h"
#include "setup/FormHelpers.h"
#include "setup/SetupShell.h"
#include "setup/ucThresholdManager.h"
#include "tallyworks/tallyworks.h"
#include "ui/up_down_list.h"
#include "unitconverter/metrand.h"

namespace lossdesk {
namespace {

using namespace Metrand;

// The power limits, whatever unit shows them: -60 dBm to +40 dBm.
constexpr double kPowerMinWatts = 1e-9, kPowerMaxWatts = 10;

// The sub-units of W that the sub-unit list offers, in its order (index i: 1000^-i W).
constexpr LONG kWattUnits[] = {EUNITS_W, EUNITS_mW, EUNITS_uW, EUNITS_nW};

// Reads one double property through a pointer to its getter, so every caller passes the HRESULT
// through Check without repeating it. The value starts at 0 and is returned after Check accepts
// the call.
double Get(IThresholdValues* item, HRESULT (IThresholdValues::*getter)(double*)) {
    double value = 0;
    Check((item->*getter)(&value));
    return value;
}

}  // namespace

// The lists are filled and given their first choice before any signal is connected, so none of the
// handlers below runs while the controls are half built. The order of the entries matters:
// PowerInWatts takes index 1 to mean W.
void ucThresholdManager::BuildValueControls() {
    // Initialisation: the unit lists, the validators, no new row pending.
    m_upDownListUnit->AddItem(QStringLiteral("dBm"));
    m_upDownListUnit->AddItem(QStringLiteral("W"));
    m_upDownListUnit->SetListIndex(0);
    // The sub-unit names come from the converter, so a failure there must not stop the rest of the
    // setup. The names go in by the order of kWattUnits, which ParsePower relies on, and index 1
    // selects mW.
    IgnoringFailure([&] {
        for (LONG unit : kWattUnits) m_udlPowerUnit->AddItem(UnitName(unit));
        m_udlPowerUnit->SetListIndex(1);
    });
    // dBm is the first choice, and the sub-unit list belongs to W; UpDownListUnit_Change shows it
    // when W is chosen.
    m_udlPowerUnit->hide();
    m_oWavelengthNumber = std::make_unique<CTextboxNumber>(m_shell, m_locale);
    m_oLossNumber = std::make_unique<CTextboxNumber>(m_shell, m_locale);
    m_oOrlNumber = std::make_unique<CTextboxNumber>(m_shell, m_locale);
    m_oPowerNumber = std::make_unique<CTextboxNumber>(m_shell, m_locale);
    // Needs the four number objects created just above, since it binds each of them to its box.
    InitValueValidators();
    m_bAddingValue = false;

    // With no row selected there is nothing to load into the boxes, so only the enabled states are
    // refreshed. The list takes one handler for mouse and keyboard selection alike.
    connect(m_listValues, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto rows = m_listValues->selectedItems();
        if (rows.isEmpty()) return UpdateValueButtons();
        ListViewValues_ItemClick(rows.front());
    });
    connect(m_cmdAddNew, &QToolButton::clicked, this, [this] { cmdAddNew_Click(); });
    connect(m_cmdModifyValues, &QToolButton::clicked, this, [this] { ApplyCurrentThresholdChages(); });
    connect(m_cmdDeleteLine, &QToolButton::clicked, this, [this] { cmdDeleteLine_Click(); });
    connect(m_cmdEscValues, &QToolButton::clicked, this, [this] { cmdEscValues_Click(); });
    // Switching between the two options toggles both, one off and one on. Reacting to the one that
    // goes on handles the switch once.
    for (QRadioButton* option : {m_optGlobal, m_optParDistanceUnit})
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on) LossUnit_Click();
        });
    // UpdateValueButtons therefore also runs when code fills or clears a box, so the selected row
    // and m_bAddingValue must be right before a box is changed.
    for (QLineEdit* box : {m_txtWavelength, m_textLoss, m_textOrl, m_textPower})
        connect(box, &QLineEdit::textChanged, this, [this] { UpdateValueButtons(); });
    connect(m_upDownListUnit, &ui::UpDownList::Change, this, [this] { UpDownListUnit_Change(); });
    // A new sub-unit moves the limits but leaves the typed text alone: 5 entered under mW is read
    // as 5 uW after the list moves one step on.
    connect(m_udlPowerUnit, &ui::UpDownList::Change, this, [this] { IgnoringFailure([&] { UpdatePowerLimits(); }); });
    UpdateValueButtons();
}

// Binds each number object to its box with its precision, limits and messages. The loss limits
// given here suit a global loss or dB per km; ShowThresholdValues rescales them for the set on
// display. The power row has no limits because they depend on the unit shown.
void ucThresholdManager::InitValueValidators() {
    const QString message = ModGlobal::TranslateText(CTextboxNumber::kDefaultMessage);
    const QString messageMin = ModGlobal::TranslateText(CTextboxNumber::kDefaultMessageMin);
    const QString messageMax = ModGlobal::TranslateText(CTextboxNumber::kDefaultMessageMax);
    struct Row {
        CTextboxNumber* number;
        QLineEdit* box;
        LONG precision, sign;
        const char* title;
        LONG numType;
        std::optional<double> min, max;
        const char* message;
    };
    const Row rows[] = {
        {m_oWavelengthNumber.get(), m_txtWavelength, 0, 0, "Enter the threshold wavelength value", 1, 800.0, 1700.0,
         "The \"Wavelength\" value \"%value%\" is out of bounds or is an invalid number."},
        {m_oLossNumber.get(), m_textLoss, 2, 3, "Enter the LOSS value", 0, -5.0, 60.0,
         "The \"Loss\" value \"%value%\" is out of bounds or is an invalid number."},
        {m_oOrlNumber.get(), m_textOrl, 2, 3, "Enter the ORL value", 0, 0.0, 60.0,
         "The \"ORL\" value \"%value%\" is out of bounds or is an invalid number."},
        {m_oPowerNumber.get(), m_textPower, 2, 3, "Enter the power value", 0, std::nullopt, std::nullopt,
         "The \"Power\" value \"%value%\" is out of bounds or is an invalid number."},
    };
    for (const Row& r : rows) {
        r.number->SetMessage(message);
        r.number->SetMessageMin(messageMin);
        r.number->SetMessageMax(messageMax);
        r.number->Init(r.box, r.precision, r.sign);
        r.number->InitVKeyboard(ModGlobal::TranslateText(QString::fromLatin1(r.title)), r.numType, r.min, r.max, true, true);
        // Replaces the general message set at the top of the loop with the one that names this
        // field.
        r.number->SetMessage(ModGlobal::TranslateText(QString::fromLatin1(r.message)));
    }
    // Supplies the limits left out of the power row, in the unit currently chosen.
    IgnoringFailure([&] { UpdatePowerLimits(); });
}

// Creates the COM converter on first use and keeps it for the life of the control. The pointer
// returned is still owned by m_oConverter, so callers must not release it.
IMetrand* ucThresholdManager::Converter() {
    if (!m_oConverter) m_oConverter = CreateObject<IMetrand>(CLSID_Metrand);
    return m_oConverter.Get();
}

double ucThresholdManager::Convert(double value, LONG from, LONG to) {
    double result = 0;
    Check(Converter()->Convert(value, from, to, &result));
    return result;
}

QString ucThresholdManager::UnitName(LONG unit) {
    com::Bstr name;
    Check(Converter()->NameFromUnit(unit, &name));
    return ToQString(name);
}

// Text that is not a number in the control's locale gives 0, which cannot be told from a typed 0.
// ApplyCurrentThresholdChages therefore asks the number objects whether the boxes are valid before
// it uses any parsed value.
double ucThresholdManager::ParseDouble(const QString& text) const {
    bool ok = false;
    const double value = m_locale.toDouble(text.trimmed(), &ok);
    return ok ? value : 0.0;
}

// Fifteen significant digits hide the rounding noise of the conversion from metres:
// 1550.0000000000002 becomes 1550.
QString ucThresholdManager::FormatWavelength(IThresholdValues* item) {
    return m_locale.toString(Convert(Get(item, &IThresholdValues::get_Wavelength), EUNITS_m, EUNITS_nm), 'g', 15);
}

double ucThresholdManager::ParseWavelength() {
    return Convert(ParseDouble(m_txtWavelength->text()), EUNITS_nm, EUNITS_m);
}

// The factor from stored dB to shown dB. It is negative because a loss is stored as a ratio below
// 1, which is negative in dB, but shown as a positive number. For a per-length loss it also scales
// from km to the distance unit, using the value that ShowThresholdValues computed last.
double ucThresholdManager::LossFactor() const {
    return m_optParDistanceUnit->isChecked() ? m_dLossFactor : -1.0;
}

QString ucThresholdManager::FormatLoss(IThresholdValues* item) {
    return ModuleAutoDigit::FormatMeasureValue(Get(item, &IThresholdValues::get_InsertionLoss),
                                                          EUNITS_WattRatio, LossFactor());
}

// Undoes the factor used by FormatLoss. A global loss of 3 becomes -3 dB, a ratio of about 0.5.
// With miles the factor is about -1.609, so 1 dB/mi becomes about -0.621 dB, the loss for one km.
double ucThresholdManager::ParseLoss() {
    return Convert(ParseDouble(m_textLoss->text()) / LossFactor(), EUNITS_dB, EUNITS_WattRatio);
}

// ORL does not depend on length, so the factor is a plain change of sign whatever loss unit is
// chosen.
QString ucThresholdManager::FormatOrl(IThresholdValues* item) {
    return ModuleAutoDigit::FormatMeasureValue(Get(item, &IThresholdValues::get_Orl), EUNITS_WattRatio, -1.0);
}

// The sign is turned before the conversion: a typed 40 becomes -40 dB, a ratio of 0.0001.
double ucThresholdManager::ParseOrl() {
    return Convert(-ParseDouble(m_textOrl->text()), EUNITS_dB, EUNITS_WattRatio);
}

bool ucThresholdManager::PowerInWatts() const {
    return m_upDownListUnit->ListIndex() == 1;
}

// Picks the value and its unit together, so that FormatPower and PowerUnitText agree on the same
// row. 0.002 W, for instance, can come back as 2 with mW.
ucThresholdManager::ShownPower ucThresholdManager::PowerInShownUnit(double watts) {
    LONG best = EUNITS_W;
    double value = 0;
    Check(Converter()->ConvertToBestUnit(watts, EUNITS_W, EUNITS_W, &best, &value));
    // Below 1 nW the best sub-unit is not in the list: the value shows in the sub-unit chosen.
    for (LONG unit : kWattUnits)
        if (unit == best) return {value, best};
    // The clamp keeps the index inside the four entries of kWattUnits. With mW chosen, 5e-10 W is
    // returned as 5e-7 mW.
    const LONG kept = kWattUnits[std::clamp(m_udlPowerUnit->ListIndex(), 0, 3)];
    return {Convert(watts, EUNITS_W, kept), kept};
}

QString ucThresholdManager::FormatPower(IThresholdValues* item) {
    const double watts = Get(item, &IThresholdValues::get_Power);
    if (!PowerInWatts()) return ModuleAutoDigit::FormatSpecialValue(Convert(watts, EUNITS_W, EUNITS_dBm), QStringLiteral("0.00"));
    const double x = PowerInShownUnit(watts).value;
    // Whole numbers without decimals, others with two.
    const double twoDecimals = std::round(std::fabs(x) * 100) / 100;
    // Both roundings use the size without the sign. 5.001 gives 5 and 5, so it shows as 5; 5.25
    // gives 5.25 and 5, so it keeps its decimals.
    const double whole = std::round(std::fabs(x));
    return ModuleAutoDigit::FormatSpecialValue(x, twoDecimals == whole ? QStringLiteral("0") : QStringLiteral("0.00"));
}

QString ucThresholdManager::PowerUnitText(IThresholdValues* item) {
    if (!PowerInWatts()) return UnitName(EUNITS_dBm);
    return UnitName(PowerInShownUnit(Get(item, &IThresholdValues::get_Power)).unit);
}

// Reads the box in the unit currently chosen, so the lists must match the text in it. List index i
// stands for 1000^-i W: 5 with mW, index 1, gives 5 / 1000 = 0.005 W.
double ucThresholdManager::ParsePower() {
    const double typed = ParseDouble(m_textPower->text());
    if (!PowerInWatts()) return Convert(typed, EUNITS_dBm, EUNITS_W);
    return typed / std::pow(1000.0, m_udlPowerUnit->ListIndex());
}

QString ucThresholdManager::LossUnitText() const {
    QString text = QLatin1Char(' ') + ModGlobal::TranslateText(QStringLiteral("dB"));
    if (m_optParDistanceUnit->isChecked()) text += QLatin1Char('/') + m_sDistanceUnit;
    return text;
}

// Rebuilds the rows from the model and leaves no row selected; callers that want one select it
// afterwards. It also makes the radio buttons, the loss factor and the loss limits follow the set.
// A null set empties the list and unchecks both loss options.
void ucThresholdManager::ShowThresholdValues(CThreshold* set) {
    m_label227->setText(m_optGlobal->isChecked() ? m_optGlobal->text() : m_optParDistanceUnit->text());
    // Clearing and filling the list would otherwise fire itemSelectionChanged and load boxes from
    // rows that are about to go.
    const QSignalBlocker quiet(m_listValues);
    m_listValues->clear();
    // Tells LossUnit_Click that the radio buttons are being set from the model, so that it neither
    // writes the flag back nor starts another rebuild from inside this one.
    m_bFillingValues = true;
    // The destructor lowers the flag on every way out, including the early return and an
    // exception. A flag left up would make the loss options ignore the user.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clearFlag{m_bFillingValues};
    if (!set) {
        for (QRadioButton* option : {m_optGlobal, m_optParDistanceUnit}) {
            // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is
            // lifted for the moment it takes to clear it.
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
        return;
    }
    const com::ComPtr<IThreshold> threshold = set->Threshold();
    VARIANT_BOOL perLength = VARIANT_FALSE;
    Check(threshold->get_ThresholdPerLength(&perLength));
    (perLength ? m_optParDistanceUnit : m_optGlobal)->setChecked(true);
    // Set again because the radio buttons may just have changed to match this set.
    m_label227->setText(m_optGlobal->isChecked() ? m_optGlobal->text() : m_optParDistanceUnit->text());

    // r is the length in metres of the unit the loss refers to. Global uses km: r = 1000, factor
    // -1, limits -5 to 60. Miles give r = 1609.344, factor -1.609344, limits about -8.05 to 96.56.
    // This must come before the rows, because FormatLoss reads the factor.
    const double r = Convert(1.0, m_optGlobal->isChecked() ? EUNITS_km : m_lMeasurmentSystem, EUNITS_m);
    m_dLossFactor = -(r / 1000);
    m_oLossNumber->SetMinValue(-5 * r / 1000);
    m_oLossNumber->SetMaxValue(60 * r / 1000);
    const QString lossUnit = LossUnitText();

    // Sorting first makes row n of the list item n of the collection. SelectedValueIndex and the
    // commands that use it depend on this match.
    Check(threshold->SortByWavelength());
    LONG count = 0;
    Check(threshold->get_Count(&count));
    for (LONG n = 1; n <= count; ++n) {
        com::ComPtr<IThresholdValues> item;
        Check(threshold->get_Item(n, &item));
        QString wavelength =
            ModuleAutoDigit::FormatWholeNanometres(Get(item.Get(), &IThresholdValues::get_Wavelength)) + QStringLiteral(" nm");
        // Pads short wavelengths so the column lines up roughly: "980 nm" has 6 characters and
        // gets three spaces, "1550 nm" has 7 and gets one.
        wavelength = (wavelength.size() < 7 ? QStringLiteral("   ") : QStringLiteral(" ")) + wavelength;
        auto* row = new QTreeWidgetItem(m_listValues, {wavelength, FormatLoss(item.Get()) + lossUnit,
                                                       FormatOrl(item.Get()) + m_label40->text(),
                                                       FormatPower(item.Get()) + QLatin1Char(' ') + PowerUnitText(item.Get())});
        row->setIcon(0, m_listSets->topLevelItemCount() ? m_listSets->topLevelItem(0)->icon(0) : QIcon());
        for (int c = 1; c < 4; ++c) row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_listValues->clearSelection();
    m_listValues->setCurrentItem(nullptr);
}

bool ucThresholdManager::IsValueSelected() const {
    return !m_listValues->selectedItems().isEmpty();
}

// Returns the position as the model counts it, from 1, or -1 when no row is selected.
LONG ucThresholdManager::SelectedValueIndex() const {
    if (!IsValueSelected()) return -1;
    return m_listValues->indexOfTopLevelItem(m_listValues->selectedItems().front()) + 1;
}

// Selects a row without running the click handler, which would call back into SelectValueLine. An
// index outside the list leaves nothing selected.
void ucThresholdManager::SelectValueRow(LONG index) {
    const QSignalBlocker quiet(m_listValues);
    m_listValues->clearSelection();
    QTreeWidgetItem* row = m_listValues->topLevelItem(static_cast<int>(index) - 1);
    if (!row) return;
    row->setSelected(true);
    m_listValues->setCurrentItem(row);
    m_listValues->scrollToItem(row);
}

void ucThresholdManager::SelectValueLine(CThreshold* set, LONG index) {
    if (index == -1 || !set) return;
    // The row must be selected before the boxes are filled. Each setText can run
    // UpdateValueButtons, which empties all four boxes when no row is selected and no new row is
    // pending.
    SelectValueRow(index);
    com::ComPtr<IThresholdValues> item;
    Check(set->Threshold()->get_Item(index, &item));
    m_txtWavelength->setText(FormatWavelength(item.Get()));
    m_textLoss->setText(FormatLoss(item.Get()));
    m_textOrl->setText(FormatOrl(item.Get()));
    ShowPower(item.Get());
    UpdateThresholdButtons();
}

void ucThresholdManager::SelectFirstValueLine(CThreshold* set) {
    if (m_listValues->topLevelItemCount() > 0) SelectValueLine(set, 1);
    UpdateThresholdButtons();
}

void ucThresholdManager::RefreshSelectedThreshold() {
    ShowThresholdValues(SelectedThreshold());
    UpdateThresholdButtons();
}

void ucThresholdManager::ShowPower(IThresholdValues* item) {
    if (!PowerInWatts()) {
        m_textPower->setText(ModuleAutoDigit::FormatSpecialValue(
            Convert(Get(item, &IThresholdValues::get_Power), EUNITS_W, EUNITS_dBm), QStringLiteral("0.00")));
        return;
    }
    // The sub-unit list is moved to the unit that suits the stored value before the text is set,
    // because ParsePower reads the text in the unit of that list. The limits follow, so the new
    // text is judged in its own unit.
    const QString unit = PowerUnitText(item);
    for (int i = 0; i < m_udlPowerUnit->ListCount(); ++i)
        if (m_udlPowerUnit->List(i) == unit) m_udlPowerUnit->SetListIndex(i);
    UpdatePowerLimits();
    m_textPower->setText(FormatPower(item));
}

// Derives every enabled state from three facts: a set is selected, a row is selected, a new row is
// pending. While a new row is pending, Add and Delete are off. The state of the Apply button also
// tells ApplyCurrentThresholdChages whether there is an edit to write.
void ucThresholdManager::UpdateValueButtons() {
    const bool val = IsValueSelected();
    const bool sel = IsThresholdSelected();
    const bool edit = m_bAddingValue || val;
    m_cmdAddNew->setEnabled(!m_bAddingValue && sel);
    m_cmdModifyValues->setEnabled(edit);
    m_cmdEscValues->setEnabled(edit);
    m_cmdDeleteLine->setEnabled(!m_bAddingValue && val);
    const bool units = (m_listValues->topLevelItemCount() > 0 && sel) || val;
    m_upDownListUnit->setEnabled(units);
    m_udlPowerUnit->setEnabled(units);
    const QColor background = edit ? m_listSets->palette().color(QPalette::Base)
                                   : m_frameThresholds->palette().color(QPalette::Window);
    for (QLineEdit* box : {m_txtWavelength, m_textLoss, m_textOrl, m_textPower}) {
        box->setEnabled(edit);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, background);
        box->setPalette(p);
    }
    // Clearing a filled box fires textChanged and enters this method again. That ends by itself,
    // since clearing an empty box fires nothing.
    if (!edit)
        for (QLineEdit* box : {m_txtWavelength, m_textLoss, m_textOrl, m_textPower}) box->clear();
}

// Expresses the two fixed limits in the unit shown: -60 and 40 for dBm, 0.000001 and 10000 for mW.
// It must run after each change of either unit list.
void ucThresholdManager::UpdatePowerLimits() {
    if (!PowerInWatts()) {
        m_oPowerNumber->SetMinValue(Convert(kPowerMinWatts, EUNITS_W, EUNITS_dBm));
        m_oPowerNumber->SetMaxValue(Convert(kPowerMaxWatts, EUNITS_W, EUNITS_dBm));
        return;
    }
    LONG unit = EUNITS_W;
    Check(Converter()->UnitFromName(ToBstr(m_udlPowerUnit->Text()).Get(), &unit));
    m_oPowerNumber->SetMinValue(Convert(kPowerMinWatts, EUNITS_W, unit));
    m_oPowerNumber->SetMaxValue(Convert(kPowerMaxWatts, EUNITS_W, unit));
}

void ucThresholdManager::ListViewValues_ItemClick(QTreeWidgetItem* row) {
    IgnoringFailure([&] {
        // Choosing an existing row gives up a pending new one. The flag goes down before the boxes
        // are filled, so the buttons are set for editing a row.
        m_bAddingValue = false;
        SelectValueLine(SelectedThreshold(), m_listValues->indexOfTopLevelItem(row) + 1);
    });
}

// Starts a new row in the boxes alone; the model gets nothing until Apply. The steps are guarded
// separately, so a failure in one does not keep the others from running.
void ucThresholdManager::cmdAddNew_Click() {
    IgnoringFailure([&] {
        // Raised before the boxes are cleared and the row is deselected, so that
        // UpdateValueButtons keeps the boxes enabled.
        m_bAddingValue = true;
        for (QLineEdit* box : {m_txtWavelength, m_textLoss, m_textOrl, m_textPower}) box->clear();
    });
    IgnoringFailure([&] {
        // Must be read before the selection is cleared; Esc uses it to return to this row.
        m_valuesTag = SelectedValueIndex();
        const QSignalBlocker quiet(m_listValues);
        m_listValues->clearSelection();
        m_listValues->setCurrentItem(nullptr);
    });
    IgnoringFailure([&] {
        // The boxes have to be enabled first, as a disabled widget cannot take the focus.
        UpdateValueButtons();
        m_txtWavelength->setFocus();
    });
}

void ucThresholdManager::cmdEscValues_Click() {
    IgnoringFailure([&] {
        if (m_bAddingValue) {
            m_bAddingValue = false;
            if (m_valuesTag != -1) SelectValueRow(m_valuesTag);
        }
        CThreshold* set = SelectedThreshold();
        // Loads the stored values again, which discards whatever was typed, both for an edited row
        // and after a cancelled new one.
        if (set && IsValueSelected()) SelectValueLine(set, SelectedValueIndex());
        UpdateThresholdButtons();
    });
}

void ucThresholdManager::cmdDeleteLine_Click() {
    try {
        CThreshold* set = SelectedThreshold();
        const LONG n = SelectedValueIndex();
        Check(set->Threshold()->RemoveWavelengthThreshold(n));
        MarkThresholdModified(set);
        ShowThresholdValues(set);
        // The next row has moved up into position n and is selected. Of three rows, deleting row 2
        // selects the former row 3; deleting row 3 leaves two rows, so none is selected.
        if (n != -1 && m_listValues->topLevelItemCount() >= n) SelectValueLine(set, n);
        UpdateThresholdButtons();
    } catch (...) {
        // The command ends silently.
    }
}

std::optional<bool> ucThresholdManager::ApplyCurrentThresholdChages() {
    try {
        if (!m_cmdModifyValues->isEnabled()) return true;
        // All four boxes are checked before anything is written. The first invalid one shows its
        // limits and ends the command, with the edit still in the boxes.
        for (CTextboxNumber* number : {m_oWavelengthNumber.get(), m_oLossNumber.get(), m_oOrlNumber.get(), m_oPowerNumber.get()}) {
            if (!number->IsValid()) {
                number->ShowLimits();
                return std::nullopt;
            }
        }
        CThreshold* set = SelectedThreshold();
        if (!set)
            throw AppError(static_cast<std::int32_t>(E_FAIL), QStringLiteral("No threshold set is selected"),
                           QStringLiteral("ucThresholdManager"));
        const com::ComPtr<IThreshold> threshold = set->Threshold();
        com::ComPtr<IThresholdValues> item;
        bool changed = false;
        if (m_bAddingValue) {
            const double w = ParseDouble(m_txtWavelength->text()) * 1e-9;
            LONG existing = -1;
            if (set->HasWavelength(w, existing)) {
                ResultsShell& shell = m_shell.Results();
                shell.ShowMessage(ResultsShell::Icon::Exclamation, QStringLiteral("Wavelength already exist!"),
                                  ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
                return std::nullopt;
            }
            Check(threshold->NewWavelengthThreshold(&item));
            Check(item->put_Wavelength(w));
            // Takes the wavelength as the item reports it after the write, not the number computed
            // from the box.
            set->LastAddedWavelength = Get(item.Get(), &IThresholdValues::get_Wavelength);
            changed = true;
        } else {
            if (SelectedValueIndex() == -1) return true;   // no row and no new row: nothing pending
            Check(threshold->get_Item(SelectedValueIndex(), &item));
            const double w = ParseWavelength();
            // The tolerance of 1e-11 m is 0.01 nm, so rounding in the nm conversion does not count
            // as an edit, while a step from 1550 to 1551 nm does.
            if (std::fabs(w - Get(item.Get(), &IThresholdValues::get_Wavelength)) > 1e-11) {
                Check(item->put_Wavelength(w));
                changed = true;
            }
        }
        struct Value {
            double parsed;
            HRESULT (IThresholdValues::*get)(double*);
            HRESULT (IThresholdValues::*put)(double);
        };
        // All three boxes are parsed here, before the loop writes the first of these values.
        const Value values[] = {
            {ParseOrl(), &IThresholdValues::get_Orl, &IThresholdValues::put_Orl},
            {ParseLoss(), &IThresholdValues::get_InsertionLoss, &IThresholdValues::put_InsertionLoss},
            {ParsePower(), &IThresholdValues::get_Power, &IThresholdValues::put_Power},
        };
        for (const Value& v : values) {
            if (v.parsed != Get(item.Get(), v.get)) changed = true;
            Check((item.Get()->*v.put)(v.parsed));   // written in any case
        }
        // The new row now exists in the model, so the boxes go back to editing a selected row
        // before the list is rebuilt.
        m_bAddingValue = false;
        ShowThresholdValues(set);
        // The rebuild sorts by wavelength, so the item may have moved. It is found again by its
        // wavelength instead of its earlier index.
        SelectValueLine(set, set->IndexOfWavlength(Get(item.Get(), &IThresholdValues::get_Wavelength)));
        UpdateThresholdButtons();
        if (changed) MarkThresholdModified(set);
        return true;
    } catch (...) {
        CError failure;
        failure.Routine = QStringLiteral("ucThresholdManager::ApplyCurrentThresholdChages");
        m_shell.Results().ShowErrMessage(failure);
        return false;
    }
}

void ucThresholdManager::LossUnit_Click() {
    if (m_bFillingValues) return;
    IgnoringFailure([&] {
        CThreshold* set = SelectedThreshold();
        if (!set) return;
        const com::ComPtr<IThreshold> threshold = set->Threshold();
        VARIANT_BOOL perLength = VARIANT_FALSE;
        Check(threshold->get_ThresholdPerLength(&perLength));
        const bool wanted = m_optParDistanceUnit->isChecked();
        // Only the flag is changed, and only when it differs, so choosing the option already
        // stored does not mark the set as modified. The stored loss ratios stay as they are.
        if ((perLength != VARIANT_FALSE) != wanted) {
            Check(threshold->put_ThresholdPerLength(wanted ? VARIANT_TRUE : VARIANT_FALSE));
            MarkThresholdModified(set);
        }
    });
    // Runs even when the step above failed or found no set, since its return leaves only that
    // lambda. The rows then show the loss in the unit the model holds.
    IgnoringFailure([&] { RefreshSelectedThreshold(); });
}

// The unit, its name and the caption are set before the refresh, because ShowThresholdValues uses
// all three for the loss factor, the row suffix and the label. A unit other than kft or mi gets
// the km texts.
void ucThresholdManager::SetMeasurmentSystem(LONG unit) {
    m_lMeasurmentSystem = unit;
    const char* name = unit == EUNITS_kft ? "kft" : unit == EUNITS_mi ? "mi" : "km";
    const char* caption = unit == EUNITS_kft ? "dB/kft" : unit == EUNITS_mi ? "dB/mi" : "dB/km";
    IgnoringFailure([&] { m_sDistanceUnit = ModGlobal::TranslateText(QString::fromLatin1(name)); });
    IgnoringFailure([&] { m_optParDistanceUnit->setText(ModGlobal::TranslateText(QString::fromLatin1(caption))); });
    IgnoringFailure([&] { RefreshSelectedThreshold(); });
}

void ucThresholdManager::UpDownListUnit_Change() {
    IgnoringFailure([&] {
        const bool watts = PowerInWatts();
        m_udlPowerUnit->setVisible(watts);
        m_label2->setVisible(!watts);
        m_oPowerNumber->SetPrecision(watts ? -1 : 2);
    });
    IgnoringFailure([&] { UpdatePowerLimits(); });
    IgnoringFailure([&] {
        // Read before the rebuild, which clears the selection. Selecting the row again reloads the
        // power box from the model in the new unit, along with the other boxes.
        const LONG selected = SelectedValueIndex();
        CThreshold* set = SelectedThreshold();
        ShowThresholdValues(set);
        if (selected != -1) SelectValueLine(set, selected);
    });
}

}  // namespace lossdesk
