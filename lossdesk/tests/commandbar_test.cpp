// The command bar: its layout against the worked examples, closing gaps, the Start/Stop
// button's look, its events and its stored values.

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "XQmbButtons.h"
#include "shell_fixtures.h"
#include "ui/ole_color.h"

namespace {

// The rectangle is relative to the button's parent, as QWidget::geometry gives it.
QRect G(const XQmbButtons& bar, XQmbButtons::Button b) { return bar.SideButton(b)->geometry(); }

// For a bar of 120 x 536, buttons are 118 wide, 2 less than the bar. Exit sits 2 above the bottom
// edge: 536 - 2 - 50 = 484. The Help row is 4 above it: 484 - 4 - 50 = 430. Help and About share
// that row with a gap of 4, so each is (118 - 4) / 2 = 57 wide and About begins at 61.
TEST(CommandBar, TheWorkedExample) {
    QWidget host;
    XQmbButtons bar(&host);
    bar.SetShowStart(false);   // the main window's stored values: Start and User Defined hidden
    host.show();   // a hidden widget hears of its resizing only when shown
    bar.resize(120, 536);
    EXPECT_EQ(G(bar, XQmbButtons::Start), QRect(0, 0, 118, 96));
    // Start ends at 96 and a gap of 4 follows, so the first slot is at 100; after that each slot
    // is 50 + 4 = 54 further down. Start is button 0 and has no entry here, hence the index i - 1.
    const int tops[] = {100, 154, 208, 262, 316, 370};
    for (int i = XQmbButtons::Open; i <= XQmbButtons::UserDefined; ++i)
        EXPECT_EQ(G(bar, XQmbButtons::Button(i)), QRect(0, tops[i - 1], 118, 50)) << i;
    EXPECT_EQ(G(bar, XQmbButtons::Exit), QRect(0, 484, 118, 50));
    EXPECT_EQ(G(bar, XQmbButtons::Help), QRect(0, 430, 57, 50));
    EXPECT_EQ(G(bar, XQmbButtons::About), QRect(61, 430, 57, 50));
    EXPECT_FALSE(bar.SideButton(XQmbButtons::Start)->isVisibleTo(&host));   // its band stays empty
    EXPECT_FALSE(bar.SideButton(XQmbButtons::UserDefined)->isVisibleTo(&host));
}

// From 600 to 900 high the buttons keep their heights, 108 for Start and 56 for the others, and
// the extra space opens up in the middle. Open stays at 108 + 4 = 112, while Exit moves to 842 and
// Help to 782 with the bottom edge.
TEST(CommandBar, TallBarsKeepTheirRows) {
    XQmbButtons bar;
    bar.show();
    bar.resize(120, 600);
    EXPECT_EQ(G(bar, XQmbButtons::Start).height(), 108);
    EXPECT_EQ(G(bar, XQmbButtons::Open).height(), 56);   // 600 x 0.82 is a little below 492
    bar.resize(120, 900);
    EXPECT_EQ(G(bar, XQmbButtons::Start).height(), 108);
    EXPECT_EQ(G(bar, XQmbButtons::Open), QRect(0, 112, 118, 56));
    EXPECT_EQ(G(bar, XQmbButtons::Exit), QRect(0, 900 - 56 - 2, 118, 56));   // follows the bottom edge
    EXPECT_EQ(G(bar, XQmbButtons::Help).y(), 900 - 56 - 2 - 56 - 4);
}

// Either side alone is enough to stop the layout: one size is too narrow at a good height, the
// other too low at a good width. The buttons then keep the places they had from the last size that
// worked.
TEST(CommandBar, TooSmallToLayOut) {
    for (const QSize size : {QSize(31, 536), QSize(120, 99)}) {
        XQmbButtons bar;
        bar.show();
        bar.resize(120, 536);
        const QRect before = G(bar, XQmbButtons::Save);
        bar.resize(size);
        EXPECT_EQ(G(bar, XQmbButtons::Save), before) << size.width() << "x" << size.height();
    }
}

// This bar is not shown, so no resize event reaches it; the positions come from the layout that
// the SetShow methods run at the current size. With Open and Save gone, Close moves up to 100 and
// the others follow in steps of 54. Hiding Start is different: its band stays empty.
TEST(CommandBar, HiddenButtonsGiveTheirSlotsAway) {
    XQmbButtons bar;
    bar.resize(120, 536);
    bar.SetShowOpen(false);
    bar.SetShowSave(false);
    EXPECT_EQ(G(bar, XQmbButtons::Close).y(), 100);
    EXPECT_EQ(G(bar, XQmbButtons::Setup).y(), 154);
    EXPECT_EQ(G(bar, XQmbButtons::Print).y(), 208);
    EXPECT_EQ(G(bar, XQmbButtons::UserDefined).y(), 262);
    bar.SetShowHelp(false);   // About alone takes the row
    EXPECT_EQ(G(bar, XQmbButtons::About), QRect(0, 430, 118, 50));
    bar.SetShowHelp(true);
    bar.SetShowAbout(false);
    EXPECT_EQ(G(bar, XQmbButtons::Help), QRect(0, 430, 118, 50));
}

// Mode 0 is the green Start look and any other value the red Stop look, as 1 and 7 show. While the
// button is disabled, by itself or with the whole bar, its colour is the plain button face;
// enabling it brings back the colour of the current mode.
TEST(CommandBar, StartAndStop) {
    XQmbButtons bar;
    QPushButton* start = bar.SideButton(XQmbButtons::Start);
    const auto colour = [&] { return start->palette().color(QPalette::Button); };
    EXPECT_EQ(start->text(), "Start");
    EXPECT_EQ(colour(), QColor(53, 202, 53));
    bar.SetStartMode(1);
    EXPECT_EQ(start->text(), "Stop");
    EXPECT_EQ(colour(), QColor(202, 53, 53));
    bar.SetCaptionText(XQmbButtons::CapStart, "Go");   // stored, shown at the next start mode
    EXPECT_EQ(start->text(), "Stop");
    bar.SetStartMode(0);
    EXPECT_EQ(start->text(), "Go");
    bar.SetStartMode(7);   // any other stop mode: red, and a later stop caption waits
    EXPECT_EQ(colour(), QColor(202, 53, 53));
    // The new stop caption is stored at once, but the button shows it only after its look has been
    // refreshed, here by the calls to SetEnableStart.
    bar.SetCaptionText(XQmbButtons::CapStop, "Halt");
    EXPECT_EQ(start->text(), "Stop");
    bar.SetEnableStart(false);
    EXPECT_EQ(colour(), ui::ToQColor(ui::kButtonFace));
    bar.SetEnableStart(true);
    EXPECT_EQ(colour(), QColor(202, 53, 53));
    EXPECT_EQ(start->text(), "Halt");
    bar.SetEnabled(false);
    EXPECT_EQ(colour(), ui::ToQColor(ui::kButtonFace));
    bar.SetEnableOpen(false);
    bar.SetEnabled(true);   // enables every button, whatever each had
    EXPECT_TRUE(bar.EnableOpen());
    EXPECT_EQ(colour(), QColor(202, 53, 53));
}

// The table pairs each button with its signal, so a crossed connection shows up as a count of 0.
TEST(CommandBar, EachButtonRaisesItsEvent) {
    XQmbButtons bar;
    // This button is hidden by default, so it is shown before it is clicked.
    bar.SetShowUserDefined(true);
    bar.resize(120, 536);
    bar.show();
    const std::pair<XQmbButtons::Button, void (XQmbButtons::*)()> events[] = {
        {XQmbButtons::Start, &XQmbButtons::OnStart},   {XQmbButtons::Open, &XQmbButtons::OnOpen},
        {XQmbButtons::Save, &XQmbButtons::OnSave},     {XQmbButtons::Close, &XQmbButtons::OnClose},
        {XQmbButtons::Setup, &XQmbButtons::OnSetup},   {XQmbButtons::Print, &XQmbButtons::OnPrint},
        {XQmbButtons::UserDefined, &XQmbButtons::OnUserDefined}, {XQmbButtons::Help, &XQmbButtons::OnHelp},
        {XQmbButtons::About, &XQmbButtons::OnAbout},   {XQmbButtons::Exit, &XQmbButtons::OnExit},
    };
    for (const auto& [button, signal] : events) {
        // A new spy for each pair counts that one click and nothing from earlier rounds.
        QSignalSpy spy(&bar, signal);
        QTest::mouseClick(bar.SideButton(button), Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1) << button;
    }
    bar.SetStartMode(1);
    QSignalSpy start(&bar, &XQmbButtons::OnStart);
    QTest::mouseClick(bar.SideButton(XQmbButtons::Start), Qt::LeftButton);   // the same event in stop mode
    EXPECT_EQ(start.count(), 1);
    // The buttons run from 0 to 9, so 10 is the first index that is refused.
    EXPECT_THROW(bar.SideButton(10), std::out_of_range);
}

// A caption lives in two places, the stored property and the button's own text, and the two may
// differ. XControls lists the buttons in the order of the Button values, the same list at each
// call.
TEST(CommandBar, CaptionsAndTheTranslatorsCollection) {
    XQmbButtons bar;
    // Before properties apply, the buttons keep their first captions.
    EXPECT_EQ(bar.SideButton(XQmbButtons::UserDefined)->text(), "Add");
    EXPECT_EQ(bar.CaptionText(XQmbButtons::CapUserDefined), "User Defined");
    const QList<QObject*> a = bar.XControls(), b = bar.XControls();
    ASSERT_EQ(a.size(), 10);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[9], bar.SideButton(XQmbButtons::Exit));
    // A caption put on a button from outside stays until the bar sets that caption again.
    bar.SideButton(XQmbButtons::Save)->setText("Enregistrer");
    // Setting the start mode refreshes the Start button alone, so the foreign text on Save
    // survives.
    bar.SetStartMode(0);
    EXPECT_EQ(bar.SideButton(XQmbButtons::Save)->text(), "Enregistrer");
    QSignalSpy changed(&bar, &XQmbButtons::PropertyChanged);
    bar.SetCaptionText(XQmbButtons::CapSave, "Save");
    EXPECT_EQ(bar.SideButton(XQmbButtons::Save)->text(), "Save");
    // The signal carries the key under which the value is stored, which is why UserDefined appears
    // as "ShowUD".
    EXPECT_EQ(changed.at(0).at(0).toString(), "CaptionSave");
    bar.SetShowUserDefined(true);
    EXPECT_EQ(changed.at(1).at(0).toString(), "ShowUD");
}

// The first bar is written and destroyed before the second reads the bag, so what the second shows
// can have come only from the bag or from defaults.
TEST(CommandBar, StoredValues) {
    QWidget host;
    PropertyBag bag;
    {
        XQmbButtons bar(&host);
        bar.SetShowStart(false);
        bar.SetCaptionText(XQmbButtons::CapOpen, "Ouvrir");
        bar.SetEnableSave(false);
        // The pixels of this pixmap are not set; the test asks only whether a picture comes back.
        bar.SetIcon(XQmbButtons::Open, QIcon(QPixmap(16, 15)));
        bar.WriteProperties(bag);
    }
    // Values equal to their defaults are not stored; pictures always are.
    EXPECT_TRUE(bag.Contains("ShowStart"));
    EXPECT_FALSE(bag.Contains("ShowOpen"));
    EXPECT_FALSE(bag.Contains("ShowUD"));
    EXPECT_TRUE(bag.Contains("CaptionOpen"));
    EXPECT_FALSE(bag.Contains("CaptionSave"));
    EXPECT_TRUE(bag.Contains("EnableSave"));
    EXPECT_TRUE(bag.Contains("IconOpen"));
    EXPECT_TRUE(bag.Contains("IconExit"));
    XQmbButtons bar(&host);
    bar.ReadProperties(bag);
    EXPECT_FALSE(bar.ShowStart());
    EXPECT_EQ(bar.SideButton(XQmbButtons::Open)->text(), "Ouvrir");
    EXPECT_EQ(bar.SideButton(XQmbButtons::UserDefined)->text(), "User Defined");   // captions applied
    EXPECT_FALSE(bar.EnableSave());
    EXPECT_FALSE(bar.IconOpen().isNull());
}

// Remembers every key asked for, in order.
class RecordingBag : public PropertyBag {
public:
    // Notes the key and then answers as the base class does, so reading behaves as usual. Read is
    // const, which is why the list is mutable.
    QVariant Read(const QString& key, const QVariant& defaultValue) const override {
        reads << key;
        return PropertyBag::Read(key, defaultValue);
    }
    mutable QStringList reads;
};

// The order is part of the stored format and is not the same for each group: captions and Show
// flags have their own sequences, while Enable flags and icons follow the Button values. A new
// property needs its place in this list.
TEST(CommandBar, StoredValuesAreReadAndWrittenInOneFixedOrder) {
    const QStringList order = {
        "Enabled",     "Font",        "CaptionClose", "CaptionExit", "CaptionHelp",  "CaptionAbout",
        "CaptionOpen", "CaptionPrint", "CaptionSave", "CaptionSetup", "CaptionStart", "CaptionStop",
        "CaptionUD",   "StartMode",   "ShowClose",    "ShowExit",    "ShowHelp",     "ShowAbout",
        "ShowOpen",    "ShowPrint",   "ShowSave",     "ShowSetup",   "ShowStart",    "ShowUD",
        "EnableStart", "EnableOpen",  "EnableSave",   "EnableClose", "EnableSetup",  "EnablePrint",
        "EnableUD",    "EnableHelp",  "EnableAbout",  "EnableExit",  "IconStart",    "IconOpen",
        "IconSave",    "IconClose",   "IconSetup",    "IconPrint",   "IconUD",       "IconHelp",
        "IconAbout",   "IconExit",
    };
    QWidget host;
    RecordingBag bag;
    {
        // Every value away from its default, so every key is stored.
        XQmbButtons bar(&host);
        bar.SetEnabled(false);
        bar.SetFont(QFont("Serif", 17));
        for (int c = 0; c < XQmbButtons::kCaptions; ++c)
            bar.SetCaptionText(XQmbButtons::Caption(c), QString("Caption %1").arg(c));
        bar.SetStartMode(1);
        // UserDefined is the one button hidden by default, so it is shown and the others are
        // hidden. A flag left at its default would be missing from the keys.
        for (int b = 0; b < XQmbButtons::kButtons; ++b) {
            bar.SetButtonEnabled(XQmbButtons::Button(b), false);
            bar.SetShown(XQmbButtons::Button(b), b == XQmbButtons::UserDefined);
        }
        bar.WriteProperties(bag);
    }
    EXPECT_EQ(bag.Keys(), order);
    XQmbButtons bar(&host);
    bar.ReadProperties(bag);
    EXPECT_EQ(bag.reads, order);
    // An empty bag is asked for the same keys in the same order.
    RecordingBag empty;
    // What is asked for must not depend on what the bag holds or on the values read before.
    bar.ReadProperties(empty);
    EXPECT_EQ(empty.reads, order);
}

}  // namespace
