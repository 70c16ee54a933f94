// The small controls: status bar, knob, up-down list, power switch, separator, colours and the
// screen's pointer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ui/ole_color.h"
#include "ui/power_switch.h"
#include "ui/screen_pointer.h"
#include "ui/sel_knob.h"
#include "ui/separator_frame.h"
#include "ui/status_bar.h"
#include "ui/up_down_list.h"

namespace {

// Checks the layout from the right edge inwards, and that the capacity is limited to 0 to 100.
TEST(StatusBar, TextsAndTheBatteryPanel) {
    ui::StatusBar bar;
    bar.resize(600, 24);
    bar.SetStateText("Initializing...");
    bar.SetModeText("Local");
    EXPECT_EQ(bar.StateText(), "Initializing...");
    EXPECT_EQ(bar.ModeText(), "Local");
    EXPECT_TRUE(bar.BatteryPanel().isNull());
    // QRect::right() is the last pixel inside, so a panel flush with a width of 600 ends at 599.
    EXPECT_EQ(bar.ModePanel().right(), 599);
    bar.SetBatteryVisible(true);
    bar.SetBatteryCapacity(140);
    EXPECT_EQ(bar.BatteryCapacity(), 100);
    bar.SetBatteryCapacity(-3);
    EXPECT_EQ(bar.BatteryCapacity(), 0);
    bar.SetACLineIn(true);
    EXPECT_TRUE(bar.ACLineIn());
    // The battery has taken the right edge; the next two checks show the other panels pushed left
    // without overlapping.
    EXPECT_EQ(bar.BatteryPanel().right(), 599);
    EXPECT_LT(bar.ModePanel().right(), bar.BatteryPanel().left());
    EXPECT_LT(bar.StatePanel().right(), bar.ModePanel().left());
    EXPECT_FALSE(bar.grab().isNull());   // paints with the battery shown
}

// Captions are asked for from 1, while Value and Turned count from 0.
TEST(SelKnob, OneBasedCaptionsZeroBasedPositions) {
    ui::SelKnob knob;
    // A fixed size, because the caption rectangles clicked below are computed from it.
    knob.resize(220, 140);
    for (const char* c : {"Auto", "CW", "270 Hz", "1 kHz", "2 kHz"}) knob.AddPosition(c);
    knob.Refresh();
    EXPECT_EQ(knob.PositionCount(), 5);
    EXPECT_EQ(knob.PositionCaption(1), "Auto");
    EXPECT_EQ(knob.PositionCaption(4), "1 kHz");
    // Past the last caption the answer is an empty string.
    EXPECT_EQ(knob.PositionCaption(6), "");
    // The first position was chosen when it was added.
    EXPECT_EQ(knob.Value(), 0);
    // The spy starts after the positions are in, so it counts turns only.
    QSignalSpy turned(&knob, &ui::SelKnob::Turned);

    knob.show();
    QTest::mouseClick(&knob, Qt::LeftButton, {}, knob.CaptionRect(4).center());   // the fourth caption
    ASSERT_EQ(turned.count(), 1);
    // Caption 4 is position 3.
    EXPECT_EQ(turned.at(0).at(0).toInt(), 3);
    QTest::keyClick(&knob, Qt::Key_Right);
    QTest::keyClick(&knob, Qt::Key_Right);   // already at the last position: nothing
    EXPECT_EQ(knob.Value(), 4);
    // The click and the first key press; the second press would have gone to 5 and was refused.
    EXPECT_EQ(turned.count(), 2);
    knob.SetValue(9);   // outside the positions: refused
    knob.SetValue(4);   // where it is: no event
    EXPECT_EQ(turned.count(), 2);
    knob.SetValue(0);
    EXPECT_EQ(turned.last().at(0).toInt(), 0);
}

TEST(UpDownList, StepsThroughItsItems) {
    ui::UpDownList list;
    QSignalSpy change(&list, &ui::UpDownList::Change);
    EXPECT_EQ(list.ListIndex(), -1);
    for (const char* w : {"1310", "1550", "1625"}) list.AddItem(w);
    // Adding items does not choose one.
    EXPECT_EQ(list.ListIndex(), -1);
    list.SetListIndex(0);
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(list.Text(), "1310");
    list.show();
    QTest::mouseClick(list.UpButton(), Qt::LeftButton);
    EXPECT_EQ(list.ListIndex(), 1);
    QTest::mouseClick(list.UpButton(), Qt::LeftButton);
    EXPECT_EQ(list.Text(), "1625");
    EXPECT_FALSE(list.UpButton()->isEnabled());   // the last item
    // Down leads back towards the start of the list, from 1625 to 1550.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.List(list.ListIndex()), "1550");
    // One for SetListIndex(0), two for the up clicks and one for the down key.
    EXPECT_EQ(change.count(), 4);
    list.SetListIndex(3);   // refused
    list.SetListIndex(1);   // unchanged
    EXPECT_EQ(change.count(), 4);
}

TEST(PowerSwitch, AClickTogglesItsValue) {
    ui::PowerSwitch power;
    QSignalSpy changed(&power, &ui::PowerSwitch::ValueChanged);
    power.show();
    QTest::mouseClick(&power, Qt::LeftButton);
    EXPECT_TRUE(power.Value());
    QTest::mouseClick(&power, Qt::LeftButton);
    EXPECT_FALSE(power.Value());
    power.SetValue(true);
    // Setting the value from code is reported like a click: two clicks and one call.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_TRUE(changed.at(2).at(0).toBool());
    EXPECT_FALSE(power.grab().isNull());
}

// The caption is reached by its property name as well as by the accessor, and both see the same
// value.
TEST(SeparatorFrame, CaptionByProperty) {
    ui::SeparatorFrame heading("Wavelength");
    EXPECT_EQ(heading.property("Caption").toString(), "Wavelength");
    heading.setProperty("Caption", "Longueur d'onde");
    EXPECT_EQ(heading.Caption(), "Longueur d'onde");
    // The hint must leave room for some line beside the text.
    EXPECT_GT(heading.sizeHint().width(), heading.fontMetrics().horizontalAdvance("Longueur d'onde"));
}

TEST(Colours, RgbValuesAndPaletteRoles) {
    // Red is in the lowest byte: 0x35 is 53 and 0xCA is 202, so this value is green and the next
    // one red.
    EXPECT_EQ(ui::ToQColor(0x0035CA35), QColor(53, 202, 53));
    EXPECT_EQ(ui::ToQColor(0x003535CA), QColor(202, 53, 53));
    EXPECT_EQ(ui::ToQColor(ui::Rgb(0, 0, 192)), QColor(0, 0, 192));
    // This value names a palette role, so the expected colour is read from the palette and not
    // fixed here.
    EXPECT_EQ(ui::ToQColor(ui::kButtonFace), QApplication::palette().color(QPalette::Active, QPalette::Button));
    // Fifteen twips to a pixel: 9930 / 15 is 662.
    EXPECT_EQ(ui::TwipsToPixels(9930), 662);
    EXPECT_EQ(ui::TwipsToPixels(90), 6);
}

TEST(ScreenPointer, OneOverrideForTheWholeProgram) {
    // The pointer is global to the process, so this test expects the default at its start and puts
    // it back at its end.
    EXPECT_EQ(ui::ScreenMousePointer(), ui::kPointerDefault);
    ui::SetScreenMousePointer(ui::kPointerHourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui::SetScreenMousePointer(2);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    ui::SetScreenMousePointer(ui::kPointerDefault);
    // Null after a single reset proves that the second pointer replaced the first override. Had it
    // been stacked on top, the hourglass would show again here.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ui::ScreenMousePointer(), 0);
}

}  // namespace
