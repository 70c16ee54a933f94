// A list that shows one item at a time, stepped with an up and a down arrow (the maker's
// UpDownList): items are added in order and addressed by a 0-based index; Change is raised
// whenever the current index changes, by the user or by the program.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace ui {

class UpDownList : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "UpDownList")
    Q_PROPERTY(int ListIndex READ ListIndex WRITE SetListIndex)
public:
    explicit UpDownList(QWidget* parent = nullptr);

    void AddItem(const QString& text);
    void Clear();
    int ListCount() const { return static_cast<int>(m_items.size()); }
    // -1 when the list is empty or nothing is chosen.
    int ListIndex() const { return m_index; }
    // An index outside 0 to ListCount() - 1 is refused (nothing changes).
    void SetListIndex(int index);
    QString List(int index) const { return m_items.value(index); }
    QString Text() const { return List(m_index); }

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void Step(int delta);
    void Show();

    QStringList m_items;
    int m_index = -1;
    QLabel* m_text;
    QToolButton* m_up;
    QToolButton* m_down;
};

}  // namespace ui
