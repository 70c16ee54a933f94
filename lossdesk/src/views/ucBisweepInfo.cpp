/*
 * Lays out a table of labels and lines on a dark picture, with positions given in twips and
 * converted to pixels as each widget is made. The constructor collects the labels and lines in
 * lists, and the colour switch later walks those lists. The scheme in use is recorded only by the
 * colours stored on the widgets, so everything that switches must start in the same scheme. The
 * pane button works from the splitter's current sizes and then follows the divider.
 */
#include "views/ucBisweepInfo.h"

#include <QPushButton>
#include <QSplitter>
#include <QStyle>

#include "ui/standard_icon.h"
#include "views/ReadingPanel.h"

namespace {

constexpr int Px(int twips) { return ui::TwipsToPixels(twips); }

// Stores the colour as well as painting it: SwitchResultWindowColor reads it back from the first
// line to learn which scheme is showing.
void SetLineColor(QFrame* line, ui::OleColor color) {
    reading::SetForeColor(line, color);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, ui::ToQColor(color));
    line->setPalette(palette);
}

}  // namespace

ucBisweepInfo::ucBisweepInfo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ucBisweepInfo"));
    resize(Px(9855), Px(3780));
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("SSSplitter1"));
    m_splitter->setGeometry(0, 0, Px(9855), Px(3780));
    m_splitter->setChildrenCollapsible(true);
    m_picture = new QWidget(m_splitter);
    m_picture->setObjectName(QStringLiteral("Picture1"));
    // Black here has to match the green given to labels and lines below. Background, labels and
    // lines flip independently, so a mismatch at the start would survive every switch.
    reading::SetBackColor(m_picture, reading::kBlack);
    auto* side = new QWidget(m_splitter);
    side->setObjectName(QStringLiteral("Picture2"));
    m_splitter->setSizes({Px(6855), Px(3000)});

    using reading::MakeLabel;
    const ui::OleColor g = reading::kGreen;
    // The table: a heading row, then A and B with three wavelengths each.
    const int columns[] = {120, 1300, 2500, 3700, 4900};
    const char* headings[] = {"Bisweep", "\u03BB(nm)", "Loss(dB)", "ORL(dB)", "Ref(dBm)"};
    for (int c = 0; c < 5; ++c)
        m_switched << MakeLabel(m_picture, "lblHeading", QString::fromUtf8(headings[c]), {columns[c], 120, 1100, 285}, g);
    const char* wavelengths[] = {"1310", "1550", "1600"};
    const char* values[] = {"25.3", "26.5", "12.26"};
    for (int r = 0; r < 6; ++r) {
        // Six rows, 330 twips apart: A covers rows 0 to 2 and B rows 3 to 5. Row 4 sits at 480 + 4
        // * 330 = 1800 and, by 4 % 3 = 1, shows the 1550 wavelength again.
        const int top = 480 + r * 330;
        if (r == 0 || r == 3) m_switched << MakeLabel(m_picture, "lblDirection", r == 0 ? QStringLiteral("A") : QStringLiteral("B"), {columns[0], top, 1100, 285}, g);
        m_switched << MakeLabel(m_picture, "lblWavelength", QString::fromLatin1(wavelengths[r % 3]), {columns[1], top, 1100, 285}, g);
        for (int c = 2; c < 5; ++c)
            m_switched << MakeLabel(m_picture, "lblValue", QString::fromLatin1(values[r % 3]), {columns[c], top, 1100, 285}, g);
    }
    m_switched << MakeLabel(m_picture, "lblFiberLength", QStringLiteral("Fiber Length:"), {120, 2550, 1700, 285}, g);
    m_switched << MakeLabel(m_picture, "lblFiberLengthValue", QStringLiteral("73 km"), {1900, 2550, 1200, 285}, g);
    m_switched << MakeLabel(m_picture, "lblCD", QStringLiteral("Chromatic Dispersion"), {120, 2880, 2400, 285}, g);
    m_switched << MakeLabel(m_picture, "lblCDValue", QStringLiteral("32.59"), {2600, 2880, 900, 285}, g);
    m_switched << MakeLabel(m_picture, "lblCDUnit", QString(), {3550, 2880, 1400, 285}, g);
    // Held outside m_switched, so the colour switch leaves this caption green.
    m_link = MakeLabel(m_picture, "lblLink", QStringLiteral("A  < -- >  Dut  < -- >  B"), {120, 3300, 4000, 285}, g);
    for (int i = 0; i < 7; ++i) {
        auto* line = new QFrame(m_picture);
        line->setObjectName(QStringLiteral("Line%1").arg(i + 1));
        line->setFrameShape(i < 4 ? QFrame::HLine : QFrame::VLine);
        if (i < 4)
            line->setGeometry(Px(120), Px(420 + i * 660), Px(6000), 2);
        else
            line->setGeometry(Px(columns[i - 2] - 60), Px(120), 2, Px(2200));
        SetLineColor(line, g);
        m_lines << line;
    }
    // A child of the control and not of the splitter, which would otherwise treat it as another
    // pane. Made after the splitter, it is stacked above it.
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("Command1"));
    m_button->setGeometry(Px(6855 - 600), Px(60), Px(480), Px(360));
    m_button->setIcon(ui::StandardIcon(style(), QStyle::SP_ArrowRight));
    connect(m_button, &QPushButton::clicked, this, &ucBisweepInfo::Command1Click);
}

void ucBisweepInfo::SwitchResultWindowColor() {
    reading::SwitchBackground(m_picture);
    for (QLabel* label : m_switched) reading::SwitchLabel(label);
    // Worked out once before the loop: the loop recolours the first line, so asking it again for
    // each line would flip the answer after the first pass.
    const ui::OleColor lines = reading::ForeColor(m_lines.first()) == reading::kGreen ? reading::kDarkBlue : reading::kGreen;
    for (QFrame* line : m_lines) SetLineColor(line, lines);
}

void ucBisweepInfo::Command1Click() {
    QList<int> sizes = m_splitter->sizes();
    // The sum is kept across the change, so whatever the side pane gives up goes to the picture
    // and the other way round.
    const int total = sizes[0] + sizes[1];
    // Splitter sizes are pixels, so the width is turned back into twips for the comparison. A pane
    // at 3000 goes to 0; the next click finds 0 < 50 and restores 3000.
    if (sizes[1] * ui::kTwipsPerPixel < 50) {
        sizes[1] = Px(3000);
        m_image = 2;
        m_button->setIcon(ui::StandardIcon(style(), QStyle::SP_ArrowRight));
    } else {
        sizes[1] = 0;
        m_image = 1;
        m_button->setIcon(ui::StandardIcon(style(), QStyle::SP_ArrowLeft));
    }
    sizes[0] = total - sizes[1];
    m_splitter->setSizes(sizes);
    // Keeps the button 600 twips left of the picture's right edge, its place in the original
    // layout; only x changes.
    m_button->move(sizes[0] - Px(600), m_button->y());
}
