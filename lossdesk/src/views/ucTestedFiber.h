// ucTestedFiber: the fibres tested in the open cable, one row per fibre test, sorted by name
// (character codes), with two buttons that ask the host for another measurement of the
// selected fibre. The rows are whatever the host put in; the buttons only raise events.
#pragma once

#include <QString>
#include <QWidget>

#include "data/ResultsViews.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class ucTestedFiber : public QWidget, public lossdesk::ITestedFiberList {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ucTestedFiber")
public:
    explicit ucTestedFiber(QWidget* parent = nullptr);

    // A row at the end with the name and the icon `image` (1-based), selected and scrolled to,
    // then the list sorted. The middle argument has no effect.
    void AddTestedFiber(const QString& name, LONG ignored, LONG image) override;
    void AddTestedFibers(const QStringList& names, LONG image) override;
    // Throws AppError outside 1 to the row count.
    void RemoveTestedFiber(LONG position) override;
    void ResetList() override;
    // The selected row's name; AppError when no row is selected.
    QString SelectedItem() const;

    int RowCount() const;
    QString RowName(int position) const;   // 1-based
    QTreeWidget* List() const { return m_list; }
    QPushButton* ReplaceButton() const { return m_replace; }
    QPushButton* AddSameButton() const { return m_addSame; }

signals:
    void ReplaceFiber();
    void AddToFiber();

private:
    void Add(const QString& name, LONG image);
    void SortAndShow();

    QGroupBox* m_frame;
    QTreeWidget* m_list;
    QPushButton* m_replace;
    QPushButton* m_addSame;
    QTreeWidgetItem* m_last = nullptr;
};
