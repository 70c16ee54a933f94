// The tab strip: pages by key, and a change that a handler refuses.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>

#include "ui/tab_strip.h"

namespace {

// The handler writes the answer through the cancel pointer from one flag, refuse, and notes each
// index it is asked about, so the same connection serves the allowed and the refused changes.
TEST(TabStrip, AsksBeforeEveryChangeAndKeepsThePageWhenRefused) {
    ui::TabStrip strip;
    for (const char* key : {"Loss", "ORL", "CD"}) strip.AddPage(QString::fromLatin1(key), QString::fromLatin1(key), new QLabel);
    EXPECT_EQ(strip.SelectedIndex(), 0);
    EXPECT_EQ(strip.IndexOfKey(QStringLiteral("CD")), 2);
    EXPECT_EQ(strip.IndexOfKey(QStringLiteral("none")), -1);

    // Spying starts after the pages are added, so the counts below cover the selections alone.
    QSignalSpy changed(&strip, &ui::TabStrip::TabChanged);
    bool refuse = false;
    std::vector<int> asked;
    QObject::connect(&strip, &ui::TabStrip::BeforeTabChange, [&](int index, bool* cancel) {
        asked.push_back(index);
        *cancel = refuse;
    });

    EXPECT_TRUE(strip.SelectTab(1));
    EXPECT_EQ(changed.count(), 1);
    refuse = true;
    EXPECT_FALSE(strip.SelectTab(2));
    EXPECT_EQ(strip.SelectedIndex(), 1);
    EXPECT_EQ(changed.count(), 1);

    // The user's click goes through the same question; refused, the bar stays where it was.
    strip.TabBar()->setCurrentIndex(2);
    EXPECT_EQ(strip.SelectedIndex(), 1);
    EXPECT_EQ(strip.TabBar()->currentIndex(), 1);
    refuse = false;
    strip.TabBar()->setCurrentIndex(0);
    EXPECT_EQ(strip.SelectedIndex(), 0);
    // In order: 1 allowed, 2 refused from code, 2 refused from the bar, 0 allowed. Putting the bar
    // back on page 1 after the refused click must not ask again, or a further entry would stand
    // before the 0.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 2, 0}));
}

TEST(TabStrip, AHandlerMayChooseAnotherPageInstead) {
    ui::TabStrip strip;
    for (const char* key : {"Loss", "ORL", "CD", "Power"}) strip.AddPage(QString::fromLatin1(key), QString::fromLatin1(key), new QLabel);
    QObject::connect(&strip, &ui::TabStrip::BeforeTabChange, [&](int index, bool* cancel) {
        // SelectTab(3) below asks this same handler again while the question about 2 is still
        // open; returning early lets 3 through.
        if (index != 2) return;
        *cancel = true;
        strip.SelectTab(3);
    });
    // False says only that page 2 was refused, not that the selection stayed: it has moved to 3.
    EXPECT_FALSE(strip.SelectTab(2));
    EXPECT_EQ(strip.SelectedIndex(), 3);
}

}  // namespace
