// The results view: its controls, pages, result-type options, grids and test buttons. The
// information fields are in ucOLTSResultsInfo.cpp, the toolbar, threshold choice and deletion in
// ucOLTSResultsCommands.cpp.
#include "views/ucOLTSResults.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLayout>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>

#include "data/CAppResults.h"
#include "data/ComText.h"
#include "tallyworks/tallyworks.h"
#include "data/ResultsShell.h"
#include "ui/flex_grid_view.h"
#include "ui/ole_color.h"
#include "ui/standard_icon.h"
#include "ui/tab_strip.h"
#include "views/ucOLTSResultsFields.h"

namespace {

// The row number ties everything together: row i describes option button i and tab page i, and for
// the first four rows also grid i. Rows cannot be reordered without the option constants and the
// grid names following.
struct ResultType {
    const char* tag;
    const char* optionCaption;
    const char* pageCaption;
    int helpTopic;
};
// In option order: the tag is also the key of the option's page.
constexpr ResultType kResultTypes[] = {
    {"Loss", "Loss", "Loss", 1110},        {"ORL", "ORL", "ORL", 1100},
    {"CD", "CD", "CD", 1120},              {"Power", "Power", "Power", 1130},
    {"Cable", "Cable Information", "Cable", 1140}, {"Job Info", "Job Information", "Job Info", 1150},
};

// The order matters, as TestButtonClicked chooses its action by the row number.
struct TestButtonRow {
    const char* name;
    const char* caption;
    int left, width;   // twips
};
constexpr TestButtonRow kTestButtons[] = {
    {"Command1", "Add Power", 4140, 1215}, {"Command2", "Add ORL", 5430, 1215},
    {"Command3", "Add IL", 6780, 1215},    {"Command4", "Add Bisweep", 8100, 1425},
};

constexpr int Px(int twips) { return ui::TwipsToPixels(twips); }

}  // namespace

// Options are made before the pages and Initialize runs last, because it moves and selects things
// that the build steps create.
ucOLTSResults::ucOLTSResults(lossdesk::ResultsShell& shell, lossdesk::CAppResults& document, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_document(document) {
    setObjectName(QStringLiteral("ucOLTSResults"));
    BuildToolbar();
    m_holder = new QWidget(this);
    m_holder->setObjectName(QStringLiteral("picResultTabsHolder"));
    m_holder->setGeometry(0, Px(600), Px(1395), Px(6900));
    const int tops[] = {60, 900, 1740, 2580, 3420, 4260};
    for (int i = 0; i < kOptions; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(kResultTypes[i].optionCaption), m_holder);
        option->setObjectName(QStringLiteral("opResultType_%1").arg(i));
        option->setProperty("Index", i);
        option->setProperty("Tag", QString::fromLatin1(kResultTypes[i].tag));
        option->setGeometry(Px(60), Px(tops[i]), Px(1230), Px(795));
        // A click, or a choice by the keyboard: the handler runs for the user's choice only.
        connect(option, &QRadioButton::clicked, this, [this, i] { OptionClicked(i); });
        m_options[static_cast<std::size_t>(i)] = option;
    }
    // Checking a button in code does not emit clicked, so OptionClicked does not run here, where
    // the tab strip it uses has not been built.
    m_options[OptLoss]->setChecked(true);
    // Stays disabled unless LayoutControls finds that the shell shows the test buttons; until then
    // BeforeTabChange skips its page.
    m_options[OptCD]->setEnabled(false);
    BuildPages();
    BuildFiberStrip();
    resize(Px(9945), Px(7500));
    Initialize();
}

ucOLTSResults::~ucOLTSResults() = default;

void ucOLTSResults::BuildToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("tbResults"));
    m_toolbar->setGeometry(0, 0, Px(9945), Px(600));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct Button {
        const char* key;
        const char* caption;
        QStyle::StandardPixmap icon;
    };
    const Button buttons[] = {
        {"SaveAs", "Save As ... ", QStyle::SP_DialogSaveButton},
        {"Copy", "Copy All", QStyle::SP_FileDialogContentsView},
        {"Converter", "Data Transfer", QStyle::SP_DriveNetIcon},
    };
    for (const Button& b : buttons) {
        QAction* action = m_toolbar->addAction(ui::StandardIcon(style(), b.icon), QString::fromLatin1(b.caption));
        action->setObjectName(QString::fromLatin1(b.key));
        // The key is what ToolbarAction searches for later.
        action->setData(QString::fromLatin1(b.key));
        // The key is captured by value, since the button table is a local that is gone by the time
        // of a click.
        connect(action, &QAction::triggered, this, [this, key = QString::fromLatin1(b.key)] { ToolbarButtonClick(key); });
        // Reached by Tab as the other buttons are (a toolbar's own buttons take no focus).
        if (QWidget* button = m_toolbar->widgetForAction(action)) button->setFocusPolicy(Qt::TabFocus);
    }
    for (int i = 0; i < 4; ++i) {
        // Children of the view and not of the toolbar, made after it so that they are stacked
        // above it. They start hidden, and LayoutControls decides whether they appear.
        auto* button = new QPushButton(QString::fromLatin1(kTestButtons[i].caption), this);
        button->setObjectName(QString::fromLatin1(kTestButtons[i].name));
        button->setGeometry(Px(kTestButtons[i].left), Px(60), Px(kTestButtons[i].width), Px(495));
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, i] { TestButtonClicked(i); });
        m_testButtons[static_cast<std::size_t>(i)] = button;
    }
}

// The first four pages hold a grid each, the last two are information pages. The view only
// displays its grid from m_grids; the handlers read the grid itself.
void ucOLTSResults::BuildPages() {
    m_tabs = new ui::TabStrip(this);
    m_tabs->setObjectName(QStringLiteral("SSActiveTabsResult"));
    m_tabs->setGeometry(Px(1410), Px(630), Px(8475), Px(5820));
    const char* gridNames[] = {"MSFlexGridLoss", "MSFlexGridOrl", "MSFlexGridCD", "MSFlexGridPower"};
    for (int i = 0; i < kOptions; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("Page_%1").arg(QString::fromLatin1(kResultTypes[i].tag)));
        if (i < 4) {
            auto* view = new ui::FlexGridView(page);
            view->setObjectName(QString::fromLatin1(gridNames[i]));
            view->SetGrid(&m_grids[static_cast<std::size_t>(i)]);
            connect(&m_grids[static_cast<std::size_t>(i)], &ui::FlexGrid::SelChange, this, [this, i] { GridSelChange(i); });
            m_views[static_cast<std::size_t>(i)] = view;
        } else {
            BuildInfoPage(page, i == OptCable);
        }
        m_tabs->AddPage(QString::fromLatin1(kResultTypes[i].tag), QString::fromLatin1(kResultTypes[i].pageCaption), page);
    }
    // Connected after the pages are in, so a selection change raised while they are being added
    // does not reach the handlers.
    connect(m_tabs, &ui::TabStrip::BeforeTabChange, this, &ucOLTSResults::BeforeTabChange);
    connect(m_tabs, &ui::TabStrip::TabChanged, this, &ucOLTSResults::TabChanged);
}

// Lists the named widgets and toolbar actions at any depth, hidden ones included. Names starting
// with "qt_" belong to Qt's own inner widgets, and other named objects, such as layouts, are left
// out.
QList<QObject*> ucOLTSResults::XControls() const {
    QList<QObject*> controls;
    for (QObject* child : findChildren<QObject*>()) {
        if (child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (child->isWidgetType() || qobject_cast<QAction*>(child)) controls.append(child);
    }
    return controls;
}

// Gives null for an unknown key, so callers test the result before using it.
QAction* ucOLTSResults::ToolbarAction(const QString& key) const {
    for (QAction* action : m_toolbar->actions())
        if (action->data().toString() == key) return action;
    return nullptr;
}

void ucOLTSResults::Initialize() {
    m_fillingThreshold = false;
    try {
        m_tabs->move(m_holder->width(), m_toolbar->height());
    } catch (...) {
    }
    m_fiberStrip->move(Margin(), m_fiberStrip->y());
    m_tabs->SelectTab(m_tabs->IndexOfKey(QStringLiteral("Loss")));
}

void ucOLTSResults::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

// Runs on every resize, so each step must give the same result when repeated; the one-time shift
// of the options near the end has its own test for that.
void ucOLTSResults::LayoutControls() {
    const int m = Margin();
    // The option column is as wide as its widest caption needs (at least as designed).
    int optionWidth = Px(1230);
    // Two passes: the widest caption must be known before any option is resized, and the holder
    // and tab strip then follow from that width.
    for (QRadioButton* option : m_options) optionWidth = std::max(optionWidth, option->sizeHint().width());
    for (QRadioButton* option : m_options) option->resize(optionWidth, option->height());
    m_holder->resize(optionWidth + 2 * Px(60), m_holder->height());
    m_tabs->move(m_holder->width(), m_tabs->y());
    // Run time only: the transfer program is offered without an instrument address.
    if (QAction* converter = ToolbarAction(QStringLiteral("Converter"))) converter->setVisible(m_shell.Offline());
    // The test buttons stand right of the toolbar's own buttons.
    int left = m_toolbar->sizeHint().width() + m;
    for (QPushButton* button : m_testButtons) {
        // A button keeps its designed place unless the toolbar or the button before it reaches
        // further. With a margin of 8 and left at 300, a button at 276 that is 81 wide moves to
        // 300 and ends at 380, so the next one starts at 388 or later.
        button->move(std::max(button->x(), left), button->y());
        left = button->geometry().right() + m;
    }
    const int tabWidth = width() - m_holder->width();
    const int tabHeight = height() - m_toolbar->height();
    // A size that would be negative is not applied.
    if (tabWidth > 0 && tabHeight > 0) m_tabs->resize(tabWidth, tabHeight);
    // A tab strip not shown yet would lay its pages out only when shown, after this view: the
    // page area gets its size now, so that the grids fit the size the view was given.
    if (QLayout* layout = m_tabs->layout()) {
        layout->invalidate();
        layout->activate();
    }
    // Page 0 stands for all pages, since they share one parent area. Without it, the size computed
    // for the tab strip is used instead.
    QWidget* pageArea = m_tabs->Page(0) ? m_tabs->Page(0)->parentWidget() : nullptr;
    const int areaHeight = pageArea ? pageArea->height() : tabHeight;
    const int areaWidth = pageArea ? pageArea->width() : tabWidth;
    // In a page area 400 high with a strip of 60 and a margin of 8, the strip starts at 332 and
    // leaves 8 below it. The grids start at 8 and get a height of 324, ending where the strip
    // begins.
    const int stripTop = areaHeight - m_fiberStrip->height() - m;
    // stripTop counts from the top of the page area, so the area's own y is added before the move.
    if (stripTop >= 0) m_fiberStrip->move(m_fiberStrip->x(), stripTop + (pageArea ? pageArea->y() : 0));
    if (areaWidth - 2 * m > 0) m_fiberStrip->resize(areaWidth - 2 * m, m_fiberStrip->height());
    const int gridWidth = areaWidth - 2 * m;
    const int gridHeight = stripTop - m;
    // All four grids are sized, not just the one showing, so a page selected later already fits.
    for (int option : {OptOrl, OptLoss, OptCD, OptPower}) {
        ui::FlexGridView* view = m_views[static_cast<std::size_t>(option)];
        view->move(m, m);
        if (gridWidth > 0 && gridHeight > 0) view->resize(gridWidth, gridHeight);
    }
    // Enabling the CD option also opens its page, because BeforeTabChange asks the option whether
    // the page may be entered.
    if (m_shell.ShowButtons()) {
        for (QPushButton* button : m_testButtons) button->show();
        m_options[OptCD]->setEnabled(true);
    } else if (m_options[OptPower]->y() != m_options[OptCD]->y()) {
        // Without the test buttons the dispersion option leaves its place to the ones below.
        m_options[OptJob]->move(m_options[OptJob]->x(), m_options[OptCable]->y());
        // Each option takes the place of the one above before that one moves, so the order is from
        // the bottom up. From the designed tops, Job goes from 4260 to 3420, Cable to 2580 and
        // Power to 1740. Power and CD then share a y, which is why the test above lets this run
        // only once.
        m_options[OptCable]->move(m_options[OptCable]->x(), m_options[OptPower]->y());
        m_options[OptPower]->move(m_options[OptPower]->x(), m_options[OptCD]->y());
        // An exclusive radio button cannot be unchecked in code while it is the checked one of its
        // group, so exclusivity is lifted for the moment.
        m_options[OptCD]->setAutoExclusive(false);
        m_options[OptCD]->setChecked(false);
        m_options[OptCD]->setAutoExclusive(true);
        m_options[OptCD]->hide();
    }
    // The strip lies over the page area, so it is brought back to the front after the layout.
    m_fiberStrip->raise();
}

// Brings option, page, help topic and fibre strip into line. It is reached from a click on an
// option, from a tab change that no option started, and from the skip over the disabled CD page.
void ucOLTSResults::OptionClicked(int index) {
    try {
        const int page = m_tabs->IndexOfKey(QString::fromLatin1(kResultTypes[index].tag));
        // SelectTab raises BeforeTabChange, which can cancel the move; a false result means the
        // old page is still showing.
        if (m_tabs->SelectedIndex() != page && !m_tabs->SelectTab(page)) {
            // The page stays (a typed identifier is checked first): so does its option.
            const int shown = m_tabs->SelectedIndex();
            if (shown >= 0 && shown < kOptions) m_options[static_cast<std::size_t>(shown)]->setChecked(true);
            return;
        }
        // Needed when the call came from the tab strip and not from the button. It emits no
        // clicked signal, so it does not start this method again.
        m_options[static_cast<std::size_t>(index)]->setChecked(true);
    } catch (...) {
    }
    m_helpTopic = kResultTypes[index].helpTopic;
    m_fiberStrip->setVisible(index < 4);
    // Each grid has its own selected row, so the fibre information is refreshed from the grid that
    // is now in front.
    if (index < 4) GridSelChange(index);
}

// Cancels a change for two reasons, tested in this order: a typed fibre identifier still waiting
// to be taken, or a CD page whose option is disabled.
void ucOLTSResults::BeforeTabChange(int newIndex, bool* cancel) {
    if (FiberIdPending()) {
        // The page the fibre strip stands on changes once a typed identifier is taken.
        *cancel = true;
        // Remembers where the user wanted to go; a later attempt replaces this one.
        m_pendingPage = newIndex;
        ScheduleSettle();
        return;
    }
    if (m_tabs->Key(newIndex) != QLatin1String("CD") || m_options[OptCD]->isEnabled()) return;
    // The disabled page is skipped in the direction of travel.
    *cancel = true;
    // Coming from page 1, a move to page 2 goes on to 3; coming from page 3, it goes to 1. A jump
    // from any page other than the left neighbour counts as moving left.
    const int option = m_tabs->SelectedIndex() == newIndex - 1 ? newIndex + 1 : newIndex - 1;
    OptionClicked(option);
}

void ucOLTSResults::TabChanged(int newIndex) {
    // When an option started the change it is checked already, and OptionClicked is doing the
    // work; only a change made on the tab strip itself needs the call.
    if (!m_options[static_cast<std::size_t>(newIndex)]->isChecked()) OptionClicked(newIndex);
}

void ucOLTSResults::GridSelChange(int option) {
    if (m_movingRows) return;
    const ui::FlexGrid& grid = m_grids[static_cast<std::size_t>(option)];
    try {
        // Rows 0 and 1 carry no fibre: the first fibre is in row 2, hence the Row() - 1 in the
        // item lookup below.
        if (grid.Rows() <= 0 || grid.Row() <= 1) return;
        if (FiberIdPending()) {
            // Another fibre is shown once the typed identifier is taken: the one chosen.
            LONG count = 0;
            lossdesk::Check(m_document.GetCable()->get_Count(&count));
            // With three fibres, row 4 is item 3, the last one; row 5 would ask for item 4, so it
            // is ignored.
            if (grid.Row() - 1 > count) return;
            com::ComPtr<IFiberTest> fiber;
            lossdesk::Check(m_document.GetCable()->get_Item(grid.Row() - 1, &fiber));
            // Keeps the fibre itself and not its row, so the choice still means the same fibre if
            // rows shift before it is used.
            m_pendingFibre = ChosenFibre{option, fiber};
            ScheduleSettle();
            return;
        }
        UpdateFiberInfo(grid.TextMatrix(grid.Row(), 0), grid.Row());
    } catch (...) {
    }
}

void ucOLTSResults::TestButtonClicked(int index) {
    // Runs as a Qt slot, and Qt does not support exceptions passing through signal delivery, so a
    // failed add ends here.
    try {
        switch (index) {
        case 0: m_document.AddPowerResults(QStringLiteral("fiber2")); break;
        case 1: m_document.AddOrlResults(QStringLiteral("fiber2")); break;
        case 2: m_document.AddIlResults(QStringLiteral("fiber7")); break;
        // Index 3, the last row of kTestButtons, lands here.
        default: m_document.AddBisweepResults(QStringLiteral("fiber785")); break;
        }
    } catch (...) {
    }
}
