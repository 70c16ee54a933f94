// The cable list: a report view with a check box per row and three columns. Rows are made
// checkable by the program only (no Qt::ItemIsUserCheckable), so the view never turns a mark
// over by itself on a click: the window does it on the mouse release (MouseUpOnList), and the
// space key does it here. Every change of a mark is reported (ItemCheck), and a click on a
// column header too (ColumnClick).
#pragma once

#include <QTreeWidget>

class CableListView : public QTreeWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ListView")
public:
    explicit CableListView(QWidget* parent = nullptr);

    // The row under a point of the view's viewport, or null.
    QTreeWidgetItem* HitTest(const QPoint& viewportPoint) const { return itemAt(viewportPoint); }

signals:
    void ItemCheck(QTreeWidgetItem* item);
    void ColumnClick(int column);
    void MouseDownOnList(QTreeWidgetItem* item);
    void MouseUpOnList(QTreeWidgetItem* item);
    void KeyDownOnList();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
