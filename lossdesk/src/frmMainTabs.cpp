/*
 * Builds the measurement tabs as a hidden tab strip and keeps their controls working. The
 * constructor draws the lamp pictures, then makes one page per tab and passes it to a Build
 * method, which creates the controls, stores pointers to them in the members and connects their
 * signals to the handlers. SetUp then fills the knobs and lists, so it needs a finished
 * constructor. There is no separate flag for the Source/VFL colour scheme: the picture backgrounds
 * and label colours are themselves the state, and the power handlers and the scheme switch work
 * out the next colour from the present one.
 */
#include "frmMainTabs.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include "ui/ole_color.h"
#include "ui/power_switch.h"
#include "ui/sel_knob.h"
#include "ui/separator_frame.h"
#include "ui/tab_strip.h"
#include "ui/up_down_list.h"
#include "views/ucBisweepInfo.h"
#include "views/ucNextFiber.h"
#include "views/ucORLInfo.h"
#include "views/ucPowermeterInfo.h"
#include "views/ucTestedFiber.h"

namespace {

// The layout numbers passed to Named are twips. Sizes and positions set directly on a widget in
// this code go through here too, so a pixel value mixed in would be scaled a second time.
constexpr int Px(int twips) { return ui::TwipsToPixels(twips); }

using reading::kBlack;
using reading::kDarkBlue;
using reading::kDarkGreen;
using reading::kGreen;
using reading::kLightBlue;
using reading::kWhite;

// The caption is the text on the tab; the key is what the code compares and what SelectedTabKey
// returns.
struct TabRow {
    const char* caption;
    const char* key;
};
// The order of the rows is the order of the pages. A key must also be spelled as in the
// constructor's comparisons, because a row that matches none of them gets an empty page, as RESULT
// does.
constexpr TabRow kTabs[] = {
    {"Bisweep", "BISWEEP"}, {"Power Meter", "POWERMETER"}, {"ORL", "ORL"},
    {"Soucre/VFL", "SOURCEVFL"}, {"TalkSet/Mail", "TALKSETMAIL"}, {"Results", "RESULT"},
};

// Returns the same pointer with its own type, so that a control can be made, named, placed and
// stored in a typed member in one expression. The rectangle is x, y, width, height, relative to
// the parent widget and not to the tab.
template <class W>
W* Named(W* widget, const char* name, QRect twips) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(Px(twips.x()), Px(twips.y()), Px(twips.width()), Px(twips.height()));
    return widget;
}

// The callers use the returned box as the parent of the controls inside it, whose coordinates then
// start at the box's corner.
QGroupBox* Frame(QWidget* page, const char* name, const char* caption, QRect twips) {
    return Named(new QGroupBox(QString::fromLatin1(caption), page), name, twips);
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, QRect twips) {
    return Named(new QPushButton(QString::fromLatin1(caption), parent), name, twips);
}

ui::SeparatorFrame* Heading(QWidget* parent, const char* name, const char* caption, QRect twips) {
    return Named(new ui::SeparatorFrame(QString::fromLatin1(caption), parent), name, twips);
}

// A lamp of the source and fault-locator pictures: lit or dark, on the scheme's background.
QPixmap Lamp(bool on, bool whiteScheme) {
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined contents, and the corners outside the circle stay as filled
    // here, so the fill has to match the background of the picture the lamp is put on.
    pixmap.fill(whiteScheme ? Qt::white : Qt::black);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rim is the same for both states, so a dark lamp keeps its outline. In the white scheme
    // rim and lit colour are equal and a lit lamp is a plain disc.
    const QColor rim = whiteScheme ? QColor(0, 0, 192) : QColor(0, 128, 0);
    const QColor lit = whiteScheme ? QColor(0, 0, 192) : QColor(0, 255, 0);
    painter.setPen(QPen(rim, 2));
    painter.setBrush(on ? lit : (whiteScheme ? QColor(192, 192, 255) : QColor(0, 64, 0)));
    // Centred: 5 + 22 + 5 = 32. The pen is 2 wide and reaches 1 pixel beyond the circle, from 4 to
    // 28, so the rim is not cut off.
    painter.drawEllipse(QRectF(5, 5, 22, 22));
    return pixmap;
}

// The "on" and "off" colour of a label in the scheme its present colour belongs to.
ui::OleColor OnColour(ui::OleColor present) { return present == kLightBlue ? kDarkBlue : kGreen; }
// Both functions expect a label in the opposite state. Light blue turns on to dark blue and dark
// blue turns off to light blue; any other colour is taken for the black scheme and ends in one of
// the greens. On and off therefore have to alternate for a label to stay in the white scheme.
ui::OleColor OffColour(ui::OleColor present) { return present == kDarkBlue ? kLightBlue : kDarkGreen; }

// The colour of a label in the other scheme; any colour of neither scheme stays.
ui::OleColor SwappedColour(ui::OleColor present) {
    // The pairs are each other's inverse, so two swaps restore the label, and its on or off state
    // is kept: a lit green label becomes dark blue, also a lit colour.
    switch (present) {
    case kDarkBlue: return kGreen;
    case kLightBlue: return kDarkGreen;
    case kGreen: return kDarkBlue;
    case kDarkGreen: return kLightBlue;
    default: return present;
    }
}

}  // namespace

// Repeats the keys of kTabs in the same order; a change to one list has to be made in the other.
const QStringList frmMainTabs::kTabKeys = {QStringLiteral("BISWEEP"),   QStringLiteral("POWERMETER"),
                                           QStringLiteral("ORL"),       QStringLiteral("SOURCEVFL"),
                                           QStringLiteral("TALKSETMAIL"), QStringLiteral("RESULT")};

frmMainTabs::frmMainTabs(QWidget* window, reading::DigitTable digits) {
    // The pictures must exist before the pages are built, since BuildSourceVfl takes its lamps
    // from this map. QMap::value gives a null pixmap for a name that is not there, so a misspelt
    // name shows as an empty lamp and not as an error.
    ImageList1.insert(QStringLiteral("OffBlack"), Lamp(false, false));
    ImageList1.insert(QStringLiteral("OnBlack"), Lamp(true, false));
    ImageList1.insert(QStringLiteral("OffWhite"), Lamp(false, true));
    ImageList1.insert(QStringLiteral("OnWhite"), Lamp(true, true));

    SSActiveTabsMain = new ui::TabStrip(window);
    SSActiveTabsMain->setObjectName(QStringLiteral("SSActiveTabsMain"));
    SSActiveTabsMain->setGeometry(0, 0, Px(10500), Px(7800));
    for (const TabRow& tab : kTabs) {
        // The page is made without a parent, filled with its controls and handed to the strip by
        // AddPage at the end of the loop.
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("Page_%1").arg(QString::fromLatin1(tab.key)));
        const QString key = QString::fromLatin1(tab.key);
        if (key == QLatin1String("BISWEEP")) BuildBisweep(page);
        else if (key == QLatin1String("POWERMETER")) BuildPowerMeter(page, digits);
        else if (key == QLatin1String("ORL")) BuildOrl(page, digits);
        else if (key == QLatin1String("SOURCEVFL")) BuildSourceVfl(page);
        else if (key == QLatin1String("TALKSETMAIL")) Named(new QWidget(page), "ucTalkSetMail1", {120, 120, 9000, 6000});
        SSActiveTabsMain->AddPage(key, QString::fromLatin1(tab.caption), page);
    }
    // Hidden for the whole life of the window.
    SSActiveTabsMain->hide();
    // Connected after the pages are added, so a change of tab during construction is not recorded
    // and the selected key stays empty until the first change after it. The lambda holds this
    // object's address, here as in the other connections, so the object must stay in place as long
    // as the controls can emit.
    QObject::connect(SSActiveTabsMain, &ui::TabStrip::TabChanged, SSActiveTabsMain,
                     [this](int index) { m_selectedKey = SSActiveTabsMain->Key(index); });
}

// The pages share a grid with gaps of 120 twips. The left column is 2400 wide from 120, so the
// right one starts at 120 + 2400 + 120 = 2640; the reference box ends at 120 + 1500 = 1620, so the
// panel below starts at 1740.
void frmMainTabs::BuildBisweep(QWidget* page) {
    QGroupBox* reference = Frame(page, "fraBisweepReference", "Reference", {120, 120, 2400, 1500});
    Button(reference, "cmdSideBySide", "Side-by-Side", {120, 300, 2100, 420});
    Button(reference, "cmdLoopback", "Loopback", {120, 840, 2100, 420});
    ucNextFiberBisweep = Named(new ucNextFiber(page), "ucNextFiberBisweep", {2640, 120, 4200, 1500});
    ucTestedFiberBisweep = Named(new ucTestedFiber(page), "ucTestedFiberBisweep", {120, 1740, 2400, 3900});
    ucBisweepInfo1 = new ucBisweepInfo(page);
    ucBisweepInfo1->setObjectName(QStringLiteral("ucBisweepInfo1"));
    // Only the position is set, unlike the controls made through Named: the reading panel keeps
    // its own size.
    ucBisweepInfo1->move(Px(2640), Px(1740));
}

void frmMainTabs::BuildPowerMeter(QWidget* page, const reading::DigitTable& digits) {
    QGroupBox* selector = Frame(page, "fraPowerSelector", "Selector", {120, 120, 2400, 2700});
    Button(selector, "cmdPowerReference", "Reference", {120, 300, 2100, 420});
    Heading(selector, "XSeparatorFrameWavelength", "Wavelength", {120, 840, 2100, 285});
    UpDownList1 = Named(new ui::UpDownList(selector), "UpDownList1", {120, 1140, 2100, 375});
    Heading(selector, "XSeparatorFrameUnits", "Units", {120, 1620, 2100, 285});
    UpDownListUnit = Named(new ui::UpDownList(selector), "UpDownListUnit", {120, 1920, 2100, 375});
    Button(page, "cmdNulling", "Nulling", {120, 2940, 2400, 420});
    ucNextFiberPower = Named(new ucNextFiber(page), "ucNextFiberPower", {2640, 120, 4200, 1500});
    ucTestedFiberPowerMeter = Named(new ucTestedFiber(page), "ucTestedFiberPowerMeter", {120, 3480, 2400, 2800});
    ucPowermeterInfo1 = new ucPowermeterInfo(digits, page);
    ucPowermeterInfo1->setObjectName(QStringLiteral("ucPowermeterInfo1"));
    ucPowermeterInfo1->move(Px(2640), Px(1740));
    // The wavelength goes to the panel as the list's text, which is why SetUp fills this list with
    // bare numbers.
    QObject::connect(UpDownList1, &ui::UpDownList::Change, UpDownList1,
                     [this] { ucPowermeterInfo1->SetWavelength(UpDownList1->Text()); });
    QObject::connect(UpDownListUnit, &ui::UpDownList::Change, UpDownListUnit, [this] { UpDownListUnit_Change(); });
}

void frmMainTabs::BuildOrl(QWidget* page, const reading::DigitTable& digits) {
    QGroupBox* selector = Frame(page, "fraOrlSelector", "Selector", {120, 120, 2400, 3000});
    Heading(selector, "XSeparatorFrameOrlWavelength", "Wavelength", {120, 300, 2100, 285});
    UpDownList2 = Named(new ui::UpDownList(selector), "UpDownList2", {120, 600, 2100, 375});
    Button(selector, "cmdPerformZero", "Perform Zero", {120, 1080, 2100, 420});
    Button(selector, "cmdOrlReference", "Reference", {120, 1620, 2100, 420});
    Button(selector, "cmdCalibration", "Calibration", {120, 2160, 2100, 420});
    ucORLInfo1 = new ucORLInfo(digits, page);
    ucORLInfo1->setObjectName(QStringLiteral("ucORLInfo1"));
    ucORLInfo1->move(Px(2640), Px(1740));
    ucNextFiberORL = Named(new ucNextFiber(page), "ucNextFiberORL", {2640, 120, 4200, 1500});
    // The selector box ends at 120 + 3000 = 3120, and the gap of 120 gives 3240. A taller box
    // means moving this panel too.
    ucTestedFiberOrl = Named(new ucTestedFiber(page), "ucTestedFiberOrl", {120, 3240, 2400, 2800});
}

void frmMainTabs::BuildSourceVfl(QWidget* page) {
    // Builds the same lamp picture for the source and for the fault locator. The last five
    // parameters are references to members, which the lambda sets; the handlers and the scheme
    // switch use them later.
    auto picture = [&](QWidget* parent, const char* name, const char* on, const char* off, const char* onOff,
                       const char* modulation, QWidget*& pic, QLabel*& picOn, QLabel*& picOff, QLabel*& lblOnOff,
                       QLabel*& lblMod) {
        pic = Named(new QWidget(parent), name, {120, 300, 2400, 1200});
        reading::SetBackColor(pic, kBlack);
        // Both lamps take the same place, one on top of the other, so which one is seen depends on
        // the stacking and on the visibility of the upper one.
        picOn = Named(new QLabel(pic), on, {120, 120, 480, 480});
        picOff = Named(new QLabel(pic), off, {120, 120, 480, 480});
        // Pictures, not captions: the translator leaves them alone.
        for (QLabel* image : {picOn, picOff}) image->setProperty("ControlType", QStringLiteral("PictureBox"));
        picOn->setPixmap(ImageList1.value(QStringLiteral("OnBlack")));
        picOff->setPixmap(ImageList1.value(QStringLiteral("OffBlack")));
        reading::SetBackColor(picOn, kBlack);
        reading::SetBackColor(picOff, kBlack);
        // The dark lamp lies on top and covers the lit one. The power handlers just hide or show
        // this upper label and never touch the lit one's visibility.
        picOff->raise();
        // The start state has to agree with itself: black background, black-scheme lamps, "OFF"
        // and dark green, the off colour of the black scheme. The later colour changes are worked
        // out from it.
        lblOnOff = reading::MakeLabel(pic, onOff, QStringLiteral("OFF"), {720, 120, 1560, 285}, kDarkGreen);
        lblMod = reading::MakeLabel(pic, modulation, QString(), {720, 600, 1560, 285}, kDarkGreen);
    };
    QGroupBox* source = Frame(page, "fraSource", "Source", {120, 120, 4800, 5400});
    picture(source, "picSource", "picSourceOn", "picSourceOff", "lblSrcOnOff", "lblSrcModPosition", picSource, picSourceOn,
            picSourceOff, lblSrcOnOff, lblSrcModPosition);
    Heading(source, "XSeparatorFramePower", "Power", {120, 1620, 2100, 285});
    cwbSourcePower = Named(new ui::PowerSwitch(source), "cwbSourcePower", {120, 1920, 900, 480});
    Heading(source, "XSeparatorFrameSourceWL", "Wavelength", {120, 2520, 4500, 285});
    XSelKnobSourceWL = Named(new ui::SelKnob(source), "XSelKnobSourceWL", {120, 2820, 2160, 1500});
    Heading(source, "XSeparatorFrameSourceMod", "Modulation", {2400, 2520, 2280, 285});
    XSelKnobSourceMod = Named(new ui::SelKnob(source), "XSelKnobSourceMod", {2400, 2820, 2280, 1500});

    QGroupBox* vfl = Frame(page, "fraVFL", "VFL", {5040, 120, 4800, 5400});
    picture(vfl, "picVFL", "picVFLOn", "picVFLOff", "lblVFLOnOff", "lblVFLModPosition", picVFL, picVFLOn, picVFLOff,
            lblVFLOnOff, lblVFLModPosition);
    Heading(vfl, "XSeparatorFrameVflPower", "Power", {120, 1620, 2100, 285});
    cwbVFLPower = Named(new ui::PowerSwitch(vfl), "cwbVFLPower", {120, 1920, 900, 480});
    Heading(vfl, "XSeparatorFrameVflMod", "Modulation", {120, 2520, 4500, 285});
    XSelKnobVFLMod = Named(new ui::SelKnob(vfl), "XSelKnobVFLMod", {120, 2820, 2280, 1500});

    // The knobs report positions counted from 0 while PositionCaption is called with numbers from
    // 1, hence the + 1 in the handlers.
    QObject::connect(XSelKnobSourceMod, &ui::SelKnob::Turned, XSelKnobSourceMod,
                     [this](int p) { XSelKnobSourceMod_Turned(p); });
    QObject::connect(XSelKnobSourceWL, &ui::SelKnob::Turned, XSelKnobSourceWL, [this](int p) { XSelKnobSourceWL_Turned(p); });
    QObject::connect(XSelKnobVFLMod, &ui::SelKnob::Turned, XSelKnobVFLMod,
                     [this](int p) { lblVFLModPosition->setText(XSelKnobVFLMod->PositionCaption(p + 1)); });
    QObject::connect(cwbSourcePower, &ui::PowerSwitch::ValueChanged, cwbSourcePower,
                     [this](bool on) { SourcePower_Changed(on); });
    QObject::connect(cwbVFLPower, &ui::PowerSwitch::ValueChanged, cwbVFLPower, [this](bool on) { VflPower_Changed(on); });
}

void frmMainTabs::SetUp() {
    for (const char* caption : {"1310 nm", "1550 nm", "1625 nm"}) XSelKnobSourceWL->AddPosition(QString::fromLatin1(caption));
    XSelKnobSourceWL->Refresh();
    // The order is tied to XSelKnobSourceMod_Turned, which shows the captions for positions 0 and
    // 1 and texts of its own for 2 to 4.
    for (const char* caption : {"Auto", "CW", "270 Hz", "1 kHz", "2 kHz"})
        XSelKnobSourceMod->AddPosition(QString::fromLatin1(caption));
    XSelKnobSourceMod->Refresh();
    for (const char* caption : {"CW", "1 Hz"}) XSelKnobVFLMod->AddPosition(QString::fromLatin1(caption));
    XSelKnobVFLMod->Refresh();
    for (const char* item : {"1310", "1550", "1625"}) UpDownList1->AddItem(QString::fromLatin1(item));
    UpDownList1->SetListIndex(0);
    // Set directly, so that the panel has its first wavelength whether or not choosing the first
    // item raised Change.
    ucPowermeterInfo1->SetWavelength(UpDownList1->Text());
    // UpDownListUnit_Change translates the index in this list, so a new or moved unit needs a
    // change in its switch.
    for (const char* item : {"dB", "dBm", "W"}) UpDownListUnit->AddItem(QString::fromLatin1(item));
    UpDownListUnit->SetListIndex(0);
    for (const char* item : {"1310", "1550", "1625"}) UpDownList2->AddItem(QString::fromLatin1(item));
    UpDownList2->SetListIndex(0);
}

// Hands out the pointers themselves, not copies of the panels, so the constructor must have run
// and the panels must outlive the user of the result.
lossdesk::ResultsPanels frmMainTabs::Panels() const {
    lossdesk::ResultsPanels panels;
    panels.nextFiberPower = ucNextFiberPower;
    panels.nextFiberOrl = ucNextFiberORL;
    panels.nextFiberBisweep = ucNextFiberBisweep;
    panels.testedFiberBisweep = ucTestedFiberBisweep;
    panels.testedFiberOrl = ucTestedFiberOrl;
    panels.testedFiberPowerMeter = ucTestedFiberPowerMeter;
    return panels;
}

void frmMainTabs::UpDownListUnit_Change() {
    ucPowermeterInfo1->StartTimer();
    // The list's order and the panel's unit numbers differ: dBm is index 1 but unit 2, and W is
    // index 2 but unit 1. An index outside 0 to 2 keeps the unit, though the timer has been
    // started by then.
    switch (UpDownListUnit->ListIndex()) {
    case 0: ucPowermeterInfo1->DisplayUnit = 0; break;   // dB
    case 1: ucPowermeterInfo1->DisplayUnit = 2; break;   // dBm
    case 2: ucPowermeterInfo1->DisplayUnit = 1; break;   // W
    default: break;
    }
}

void frmMainTabs::XSelKnobSourceMod_Turned(int position) {
    // The last three positions show their frequency in Hz, whatever their captions say.
    static const char* const kHertz[] = {"270 Hz", "1000 Hz", "2000 Hz"};
    // Position 3, for example, has the caption "1 kHz" but takes kHertz[3 - 2] and shows "1000
    // Hz". A position outside 0 to 4 leaves the label as it was, which also keeps the array index
    // within 0 to 2.
    if (position == 0 || position == 1) lblSrcModPosition->setText(XSelKnobSourceMod->PositionCaption(position + 1));
    else if (position >= 2 && position <= 4) lblSrcModPosition->setText(QString::fromLatin1(kHertz[position - 2]));
}

void frmMainTabs::XSelKnobSourceWL_Turned(int position) {
    // While the source is off the label has to go on saying "OFF". The new wavelength is not lost,
    // because SourcePower_Changed reads the knob when the source is switched on.
    if (cwbSourcePower->Value()) lblSrcOnOff->setText(XSelKnobSourceWL->PositionCaption(position + 1));
}

void frmMainTabs::SourcePower_Changed(bool on) {
    // With the source on, the label shows the wavelength in place of the word "ON". With the knob
    // at value 0 that is caption 1, "1310 nm".
    lblSrcOnOff->setText(on ? XSelKnobSourceWL->PositionCaption(XSelKnobSourceWL->Value() + 1) : QStringLiteral("OFF"));
    // The new colour comes from the label's present one, so this works in either scheme without
    // knowing which is in use.
    for (QLabel* label : {lblSrcOnOff, lblSrcModPosition})
        reading::SetForeColor(label, on ? OnColour(reading::ForeColor(label)) : OffColour(reading::ForeColor(label)));
    picSourceOff->setVisible(!on);
}

// Works as SourcePower_Changed does, but with a fixed "ON", as the fault locator has no wavelength
// knob.
void frmMainTabs::VflPower_Changed(bool on) {
    lblVFLOnOff->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    for (QLabel* label : {lblVFLOnOff, lblVFLModPosition})
        reading::SetForeColor(label, on ? OnColour(reading::ForeColor(label)) : OffColour(reading::ForeColor(label)));
    picVFLOff->setVisible(!on);
}

void frmMainTabs::SwitchPictures(QWidget* picture, QLabel* on, QLabel* off, const QMap<QString, QPixmap>& images) {
    // The picture's background tells which scheme is in use; any colour but black counts as white
    // and leads back to black.
    const bool toWhite = reading::BackColor(picture) == kBlack;
    const ui::OleColor back = toWhite ? kWhite : kBlack;
    reading::SetBackColor(picture, back);
    // Both lamps are exchanged, also the covered or hidden one, so the next power change shows a
    // lamp of the right scheme. Visibility is left alone, and with it the on or off state.
    off->setPixmap(images.value(toWhite ? QStringLiteral("OffWhite") : QStringLiteral("OffBlack")));
    on->setPixmap(images.value(toWhite ? QStringLiteral("OnWhite") : QStringLiteral("OnBlack")));
    reading::SetBackColor(off, back);
    reading::SetBackColor(on, back);
}

void frmMainTabs::SwitchSourceResultWindowColor() {
    SwitchPictures(picSource, picSourceOn, picSourceOff, ImageList1);
    SwitchPictures(picVFL, picVFLOn, picVFLOff, ImageList1);
    // The labels must change together with the pictures. A label left behind would keep the old
    // scheme's colours at the next power change, since they follow from its own colour.
    for (QLabel* label : {lblSrcOnOff, lblSrcModPosition, lblVFLOnOff, lblVFLModPosition})
        reading::SetForeColor(label, SwappedColour(reading::ForeColor(label)));
}
