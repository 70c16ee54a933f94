// ucThresholdManager: the threshold editor of the settings dialog. It never edits the program's
// collection of threshold sets: Setup copies it into a working copy, every command changes only
// the copy, and the host decides on OK whether to save the copy and adopt it.
//
// Two halves, one object. The sets half (ucThresholdManager.cpp): the list of sets, New,
// Rename, Delete and the "Current" toggle. The values half (ucThresholdManagerValues.cpp): the
// rows of the selected set (wavelength, loss, ORL and power limits), the four value boxes with
// their units and limits, Add, Apply, Delete, Esc, the loss unit and the power unit.
//
// The model keeps wavelengths in metres, losses and ORL as linear ratios, powers in W, and a
// per-length loss per kilometre; the editor shows nm, dB, dB per distance unit and dBm or a
// sub-unit of W. The decimal separator is the locale's given at construction.
#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "com/ptr.h"
#include "com/types.h"

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct IMetrand;
struct IThresholdValues;

namespace ui {
class SeparatorFrame;
class UpDownList;
}  // namespace ui

namespace lossdesk {

class CAppThreshold;
class CTextboxNumber;
class CThreshold;
class SetupShell;

class ucThresholdManager : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ucThresholdManager")
public:
    explicit ucThresholdManager(SetupShell& shell, QLocale locale = QLocale(), QWidget* parent = nullptr);
    ~ucThresholdManager() override;

    // The control's child controls, for the translator.
    QList<QObject*> XControls() const;
    // Copies the program's collection into a new working copy and lists it.
    void Setup();
    // Releases the working copy.
    void Free();
    CAppThreshold* NewThresholds() const { return m_oNewThresholds.get(); }
    // The current set was toggled, or the set current in the working copy was changed, since Setup.
    bool HasCurrentChanged() const { return m_bCurrentChanged; }
    // The distance unit of per-length losses: 1003 km, 90000 mi, 81003 kft.
    void SetMeasurmentSystem(LONG unit);
    // Writes a pending edit of the value boxes into the selected set: true when nothing was
    // pending or the edit was written; nothing (Empty) when a box is invalid or a new row's
    // wavelength exists already (the boxes keep the edit); false after a failure, reported.
    std::optional<bool> ApplyCurrentThresholdChages();
    // Rebuilds the list of sets from the working copy, selecting the row of `selected`.
    void FillThresholdCollection(const CThreshold* selected);

    // The controls, by their names, for tests and the host.
    QTreeWidget* ListViewCollThreshold() const { return m_listSets; }
    QTreeWidget* ListViewValues() const { return m_listValues; }
    QPushButton* optSetCurrent() const { return m_optSetCurrent; }
    QPushButton* cmdNew() const { return m_cmdNew; }
    QPushButton* cmdRename() const { return m_cmdRename; }
    QPushButton* cmdDeleteThreshold() const { return m_cmdDeleteThreshold; }
    QLineEdit* txtWavelength() const { return m_txtWavelength; }
    QLineEdit* TextLoss() const { return m_textLoss; }
    QLineEdit* TextOrl() const { return m_textOrl; }
    QLineEdit* TextPower() const { return m_textPower; }
    QLabel* Label227() const { return m_label227; }
    ui::UpDownList* UpDownListUnit() const { return m_upDownListUnit; }
    ui::UpDownList* udlPowerUnit() const { return m_udlPowerUnit; }
    QGroupBox* Frame1() const { return m_frame1; }
    QRadioButton* optGlobal() const { return m_optGlobal; }
    QRadioButton* optParDistanceUnit() const { return m_optParDistanceUnit; }
    QToolButton* cmdAddNew() const { return m_cmdAddNew; }
    QToolButton* cmdModifyValues() const { return m_cmdModifyValues; }
    QToolButton* cmdDeleteLine() const { return m_cmdDeleteLine; }
    QToolButton* cmdEscValues() const { return m_cmdEscValues; }
    CTextboxNumber& LossNumber() const { return *m_oLossNumber; }
    CTextboxNumber& PowerNumber() const { return *m_oPowerNumber; }

    // The text colours of the rows of the sets list: the current set's, and every other's.
    static const QColor kCurrentRowColour;

private:
    // The sets half.
    bool IsThresholdSelected() const;
    CThreshold* SelectedThreshold() const;
    void MarkThresholdModified(CThreshold* set);
    void MarkCurrentInList(const QString& key, bool flag);
    void SetCurrentOption(bool value);
    void UpdateThresholdButtons();
    QString RowText(const CThreshold& set) const;
    bool IsCurrentRow(const QTreeWidgetItem* row) const;
    void SelectSetRow(QTreeWidgetItem* row);
    void ListViewCollThreshold_ItemClick(QTreeWidgetItem* row);
    void cmdNew_Click();
    void cmdRename_Click();
    void cmdDeleteThreshold_Click();
    void optSetCurrent_Toggled(bool on);

    // The values half.
    void BuildValueControls();
    void InitValueValidators();
    IMetrand* Converter();
    double Convert(double value, LONG from, LONG to);
    QString UnitName(LONG unit);
    double ParseDouble(const QString& text) const;
    QString FormatWavelength(IThresholdValues* item);
    double ParseWavelength();
    double LossFactor() const;
    QString FormatLoss(IThresholdValues* item);
    double ParseLoss();
    QString FormatOrl(IThresholdValues* item);
    double ParseOrl();
    struct ShownPower {
        double value;
        LONG unit;
    };
    ShownPower PowerInShownUnit(double watts);
    QString FormatPower(IThresholdValues* item);
    QString PowerUnitText(IThresholdValues* item);
    double ParsePower();
    bool PowerInWatts() const;
    void ShowThresholdValues(CThreshold* set);
    void SelectValueLine(CThreshold* set, LONG index);
    void SelectFirstValueLine(CThreshold* set);
    void RefreshSelectedThreshold();
    void ShowPower(IThresholdValues* item);
    void UpdateValueButtons();
    bool IsValueSelected() const;
    LONG SelectedValueIndex() const;
    void SelectValueRow(LONG index);
    void UpdatePowerLimits();
    QString LossUnitText() const;
    void ListViewValues_ItemClick(QTreeWidgetItem* row);
    void cmdAddNew_Click();
    void cmdDeleteLine_Click();
    void cmdEscValues_Click();
    void LossUnit_Click();
    void UpDownListUnit_Change();

    SetupShell& m_shell;
    QLocale m_locale;

    std::unique_ptr<CAppThreshold> m_oNewThresholds;
    bool m_bCurrentChanged = false;
    bool m_bSettingCurrent = false;

    com::ComPtr<IMetrand> m_oConverter;
    LONG m_lMeasurmentSystem = 0;
    QString m_sDistanceUnit;
    double m_dLossFactor = -1;
    std::unique_ptr<CTextboxNumber> m_oWavelengthNumber, m_oLossNumber, m_oOrlNumber, m_oPowerNumber;
    bool m_bAddingValue = false;
    bool m_bFillingValues = false;
    // The row selected when Add began (the list view's Tag), -1 for none.
    LONG m_valuesTag = -1;

    QGroupBox* m_frameThresholds;
    QTreeWidget* m_listSets;
    QPushButton* m_optSetCurrent;
    QPushButton* m_cmdNew;
    QPushButton* m_cmdRename;
    QPushButton* m_cmdDeleteThreshold;
    ui::SeparatorFrame* m_xSeparator2;
    QTreeWidget* m_listValues;
    QLabel *m_lblWavelength, *m_lblWavelengthNM, *m_lblLoss, *m_label227, *m_lblORL, *m_label40, *m_lblPower, *m_label2;
    QLineEdit *m_txtWavelength, *m_textLoss, *m_textOrl, *m_textPower;
    ui::UpDownList* m_upDownListUnit;
    ui::UpDownList* m_udlPowerUnit;
    QGroupBox* m_frame1;
    QRadioButton* m_optParDistanceUnit;
    QRadioButton* m_optGlobal;
    QToolButton *m_cmdAddNew, *m_cmdModifyValues, *m_cmdDeleteLine, *m_cmdEscValues;
};

}  // namespace lossdesk
