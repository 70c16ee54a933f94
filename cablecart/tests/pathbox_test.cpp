// The path box: the full path kept, the end of it kept in view.
#include <QFontMetrics>
#include <QImage>

#include "cart_support.h"
#include "widgets/PathBox.h"

namespace {

// Whether any pixel of the box's picture is mostly `channel` (0 red, 2 blue).
bool Painted(PathBox& box, int channel) {
    const QImage image = box.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int v[3] = {c.red(), c.green(), c.blue()};
            if (v[channel] > 150 && v[(channel + 1) % 3] < 80 && v[(channel + 2) % 3] < 80) return true;
        }
    return false;
}

}  // namespace

TEST(PathBox, KeepsTheWholePathAndShowsItsEnd) {
    PathBox box;
    EXPECT_EQ(box.Text(), "(Path)");
    const QString path = "/home/technician/measurements/2004/january/site-north/Results/OLTS";
    box.resize(160, 24);
    box.SetText(path);
    EXPECT_EQ(box.Caption(), path);
    const QString shown = box.DisplayedText();
    EXPECT_NE(shown, path);
    EXPECT_TRUE(shown.endsWith("/OLTS")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/h")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("...")) << shown.toStdString();
    EXPECT_LE(box.fontMetrics().horizontalAdvance(shown), box.width());
    // A wider box shows more of it; a path that fits is drawn unchanged.
    box.resize(1600, 24);
    EXPECT_EQ(box.DisplayedText(), path);
    box.SetCaption("C:\\short");
    EXPECT_EQ(box.Text(), "C:\\short");
    EXPECT_EQ(box.DisplayedText(), "C:\\short");
    // Backslashes count as separators too.
    const QString windows = "C:\\Data\\long folder name\\another long folder name\\last";
    const QFontMetrics fm(box.font());
    const QString cut = PathBox::ElidePath(windows, fm, fm.horizontalAdvance("C:\\Dat...\\last") + 2);
    EXPECT_TRUE(cut.endsWith("...\\last")) << cut.toStdString();
    // Even the last component alone too wide: it is shown from its start.
    EXPECT_EQ(PathBox::ElidePath("/a/" + QString(200, 'x'), fm, 50), "..." + ("/" + QString(200, 'x')));
}

TEST(PathBox, DrawsDisabledInGreyAndRedrawsOnChanges) {
    PathBox box;
    box.resize(300, 24);
    box.SetBackColor(0x00FFFFFF);   // white
    box.SetForeColor(ui::Rgb(255, 0, 0));
    box.SetText("/red/text");
    EXPECT_TRUE(Painted(box, 0));
    box.SetEnabled(false);
    EXPECT_FALSE(Painted(box, 0)) << "grey text, not the box's own colour";
    EXPECT_EQ(box.ForeColor(), ui::Rgb(255, 0, 0)) << "the text colour is kept";
    box.SetEnabled(true);
    EXPECT_TRUE(Painted(box, 0));

    box.show();
    ASSERT_TRUE(carttest::WaitUntil([&] { return box.DrawCount() > 0; }));
    QCoreApplication::processEvents();
    int draws = box.DrawCount();
    box.SetBorderStyle(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(box.DrawCount(), draws) << "the border shows at the next paint";
    box.SetText("/another/path");
    ASSERT_TRUE(carttest::WaitUntil([&] { return box.DrawCount() > draws; }));
    draws = box.DrawCount();
    box.resize(200, 24);
    ASSERT_TRUE(carttest::WaitUntil([&] { return box.DrawCount() > draws; }));
    EXPECT_EQ(box.BorderStyle(), 1);
}
