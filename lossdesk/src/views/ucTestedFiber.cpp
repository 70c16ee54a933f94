/*
 * Keeps a list of fibre names with an icon per row, sorted by name, and two buttons that pass the
 * user's choice on as signals. Additions switch sorting off, append rows, then sort once and
 * select the newest row through m_last. That pointer is borrowed from the tree, so the code that
 * deletes rows also clears it. Positions taken from callers are 1-based and refer to the order
 * shown.
 */
#include "views/ucTestedFiber.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "AppError.h"
#include "ui/ole_color.h"

namespace {

// Rows sort by the fibre name's character codes, as the cable does.
class FiberRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares column 1 whatever column the tree sorts by, so the icon column never decides the
    // order. By character code "B" comes before "a", and "F10" before "F2".
    bool operator<(const QTreeWidgetItem& other) const override {
        return text(1).compare(other.text(1), Qt::CaseSensitive) < 0;
    }
};

// The row icons (28 x 28): 1 a fibre read from a file, 2 a fibre measured in this session.
QIcon RowIcon(long image) {
    // A new pixmap has undefined content, so it is filled before drawing. The circle is centred: 6
    // + 16 + 6 = 28. Any image other than 2 gets the blue one.
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.setBrush(image == 2 ? QColor(0, 150, 0) : QColor(0, 90, 200));
    painter.drawEllipse(QRectF(6, 6, 16, 16));
    return QIcon(pixmap);
}

}  // namespace

ucTestedFiber::ucTestedFiber(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ucTestedFiber"));
    m_frame = new QGroupBox(QStringLiteral("Tested Fibers"), this);
    m_frame->setObjectName(QStringLiteral("fraTestedFibers"));
    m_frame->setGeometry(0, 0, ui::TwipsToPixels(3900), ui::TwipsToPixels(3495));
    m_list = new QTreeWidget(m_frame);
    m_list->setObjectName(QStringLiteral("lvwTestedFiber"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QString(), QStringLiteral("Fiber Name")});
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(28, 28));
    m_list->setColumnWidth(0, 40);
    m_list->setGeometry(ui::TwipsToPixels(120), ui::TwipsToPixels(300), ui::TwipsToPixels(3660), ui::TwipsToPixels(2460));
    m_replace = new QPushButton(QStringLiteral("Replace"), m_frame);
    m_replace->setObjectName(QStringLiteral("cmdReplace"));
    m_replace->setGeometry(ui::TwipsToPixels(120), ui::TwipsToPixels(2880), ui::TwipsToPixels(1700), ui::TwipsToPixels(495));
    m_addSame = new QPushButton(QStringLiteral("Add Same name"), m_frame);
    m_addSame->setObjectName(QStringLiteral("SSCommand1"));
    m_addSame->setGeometry(ui::TwipsToPixels(2080), ui::TwipsToPixels(2880), ui::TwipsToPixels(1700), ui::TwipsToPixels(495));
    resize(ui::TwipsToPixels(3900), ui::TwipsToPixels(3495));
    // With an empty list the click is ignored. The test is for rows, not for a selection, so a
    // receiver that calls SelectedItem must still expect its error 91.
    connect(m_replace, &QPushButton::clicked, this, [this] {
        if (RowCount() > 0) emit ReplaceFiber();
    });
    connect(m_addSame, &QPushButton::clicked, this, [this] {
        if (RowCount() > 0) emit AddToFiber();
    });
}

// Expects sorting to be off, otherwise the row could move as soon as its text is set. The tree
// owns the row from its construction.
void ucTestedFiber::Add(const QString& name, LONG image) {
    auto* row = new FiberRow(m_list);
    row->setText(0, QString());
    row->setIcon(0, RowIcon(image));
    row->setText(1, name);
    m_last = row;
}

// Sorting by column 1 ascending also overrides an order the user chose in the header. m_last is a
// pointer rather than an index, so it still finds the row after the move: adding "B" then "A"
// shows A, B with A selected.
void ucTestedFiber::SortAndShow() {
    m_list->setSortingEnabled(true);
    m_list->sortItems(1, Qt::AscendingOrder);
    if (m_last) {
        m_list->setCurrentItem(m_last);
        m_list->scrollToItem(m_last);
    }
}

// The middle argument is ignored; the row's place comes from the sort alone.
void ucTestedFiber::AddTestedFiber(const QString& name, LONG, LONG image) {
    m_list->setSortingEnabled(false);
    Add(name, image);
    SortAndShow();
}

void ucTestedFiber::AddTestedFibers(const QStringList& names, LONG image) {
    // An empty list returns early, so the current selection and order stay as they are.
    if (names.isEmpty()) return;
    // Sorted once at the end: the same order as sorting after each row (a stable sort of the
    // rows in the order they came).
    m_list->setSortingEnabled(false);
    for (const QString& name : names) Add(name, image);
    SortAndShow();
}

// With three rows, 3 removes index 2, while 0 and 4 throw before anything changes.
void ucTestedFiber::RemoveTestedFiber(LONG position) {
    if (position < 1 || position > RowCount())
        throw AppError(35600, QStringLiteral("Index out of bounds"), QStringLiteral("ucTestedFiber"));
    QTreeWidgetItem* row = m_list->topLevelItem(static_cast<int>(position - 1));
    // Must come before the delete, or SortAndShow could later use a freed row. Deleting the item
    // also takes it out of the tree.
    if (row == m_last) m_last = nullptr;
    delete row;
}

void ucTestedFiber::ResetList() {
    m_list->clear();
    m_last = nullptr;
}

QString ucTestedFiber::SelectedItem() const {
    const QTreeWidgetItem* row = m_list->currentItem();
    // A row can be current without being selected, so both are tested; an empty list ends here
    // too.
    if (!row || !row->isSelected())
        throw AppError(91, QStringLiteral("Object variable or With block variable not set"), QStringLiteral("ucTestedFiber"));
    return row->text(1);
}

int ucTestedFiber::RowCount() const {
    return m_list->topLevelItemCount();
}

// Unlike RemoveTestedFiber, a position out of range gives an empty string, because topLevelItem
// returns null for it.
QString ucTestedFiber::RowName(int position) const {
    const QTreeWidgetItem* row = m_list->topLevelItem(position - 1);
    return row ? row->text(1) : QString();
}
