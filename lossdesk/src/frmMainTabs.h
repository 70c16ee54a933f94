// frmMainTabs: the main window's measurement tabs (Bisweep, power meter, ORL, light source and
// fault locator, talk set, results). The tab control is made hidden and nothing shows it; its
// controls exist all the same: they are filled when the window loads, react to their own events,
// and the next-fibre and tested-fibre panels in them are the ones the results document keeps up
// to date. Only the Source/VFL tab's colour scheme is switched from outside (the settings dialog).
#pragma once

#include <QMap>
#include <QPixmap>
#include <QString>

#include "data/ResultsViews.h"
#include "views/ReadingPanel.h"

class QLabel;
class QWidget;
class ucBisweepInfo;
class ucNextFiber;
class ucORLInfo;
class ucPowermeterInfo;
class ucTestedFiber;
namespace ui {
class PowerSwitch;
class SelKnob;
class TabStrip;
class UpDownList;
}  // namespace ui

class frmMainTabs {
public:
    // The tabs' keys, in order.
    static const QStringList kTabKeys;

    // Makes the hidden tab control on `window`; the reading panels format with `digits`.
    frmMainTabs(QWidget* window, reading::DigitTable digits);

    // The set-up when the window loads: the knobs' positions, the lists' items and first choices.
    void SetUp();
    // Toggles the Source/VFL tab between its black and its white scheme.
    void SwitchSourceResultWindowColor();
    // The panels the results document drives.
    lossdesk::ResultsPanels Panels() const;

    ui::TabStrip* SSActiveTabsMain;
    ucNextFiber* ucNextFiberBisweep;
    ucNextFiber* ucNextFiberPower;
    ucNextFiber* ucNextFiberORL;
    ucTestedFiber* ucTestedFiberBisweep;
    ucTestedFiber* ucTestedFiberPowerMeter;
    ucTestedFiber* ucTestedFiberOrl;
    ucBisweepInfo* ucBisweepInfo1;
    ucPowermeterInfo* ucPowermeterInfo1;
    ucORLInfo* ucORLInfo1;
    ui::UpDownList* UpDownList1;
    ui::UpDownList* UpDownListUnit;
    ui::UpDownList* UpDownList2;
    ui::SelKnob* XSelKnobSourceWL;
    ui::SelKnob* XSelKnobSourceMod;
    ui::SelKnob* XSelKnobVFLMod;
    ui::PowerSwitch* cwbSourcePower;
    ui::PowerSwitch* cwbVFLPower;
    QWidget* picSource;
    QLabel* picSourceOn;
    QLabel* picSourceOff;
    QLabel* lblSrcOnOff;
    QLabel* lblSrcModPosition;
    QWidget* picVFL;
    QLabel* picVFLOn;
    QLabel* picVFLOff;
    QLabel* lblVFLOnOff;
    QLabel* lblVFLModPosition;
    // ImageList1: "OffBlack", "OnBlack", "OffWhite", "OnWhite".
    QMap<QString, QPixmap> ImageList1;
    // The key of the tab selected last.
    QString SelectedTabKey() const { return m_selectedKey; }

private:
    void BuildBisweep(QWidget* page);
    void BuildPowerMeter(QWidget* page, const reading::DigitTable& digits);
    void BuildOrl(QWidget* page, const reading::DigitTable& digits);
    void BuildSourceVfl(QWidget* page);
    void UpDownListUnit_Change();
    void XSelKnobSourceMod_Turned(int position);
    void XSelKnobSourceWL_Turned(int position);
    void SourcePower_Changed(bool on);
    void VflPower_Changed(bool on);
    static void SwitchPictures(QWidget* picture, QLabel* on, QLabel* off, const QMap<QString, QPixmap>& images);

    QString m_selectedKey;
};
