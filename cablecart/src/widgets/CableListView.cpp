/*
 * Turns the list's mouse, key, header and item events into the view's own signals. The space key
 * turns over the current row's mark, and that change comes back through itemChanged as ItemCheck,
 * as one made by the program does.
 */
#include "widgets/CableListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

CableListView::CableListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &CableListView::ColumnClick);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // itemChanged comes for texts as well as marks: changes in columns 1 and 2 stop here, but
        // a new text in column 0 is still reported as ItemCheck.
        if (column == 0) emit ItemCheck(item);
    });
}

void CableListView::mousePressEvent(QMouseEvent* event) {
    emit MouseDownOnList(HitTest(event->position().toPoint()));
    QTreeWidget::mousePressEvent(event);
}

void CableListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    emit MouseUpOnList(HitTest(event->position().toPoint()));
}

void CableListView::keyPressEvent(QKeyEvent* event) {
    emit KeyDownOnList();
    if (event->key() == Qt::Key_Space) {
        if (QTreeWidgetItem* item = currentItem()) {
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            // The space is used up here; without a current row it goes on to the base class.
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}
