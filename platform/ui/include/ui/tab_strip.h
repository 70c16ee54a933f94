// TabStrip: pages under a row of tabs, each page with a key and a caption. Before another page
// becomes the active one the strip asks (BeforeTabChange) and a handler may refuse the change;
// once it happened it says so (TabChanged). Both are raised for a change the user asks for
// (a click, the keyboard) and for SelectTab alike.
#pragma once

#include <QString>
#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace ui {

class TabStrip : public QWidget {
    Q_OBJECT

public:
    explicit TabStrip(QWidget* parent = nullptr);

    // Appends a page (the strip takes it) and returns its 0-based position.
    int AddPage(const QString& key, const QString& caption, QWidget* page);
    int Count() const;
    QString Key(int index) const;
    int IndexOfKey(const QString& key) const;   // -1 when no page has it
    QWidget* Page(int index) const;
    QString Caption(int index) const;
    void SetCaption(int index, const QString& caption);
    QTabBar* TabBar() const { return m_bar; }

    // The active page, -1 while there is none.
    int SelectedIndex() const { return m_selected; }
    // Makes page `index` the active one unless a BeforeTabChange handler refuses; true when it
    // is the active page afterwards.
    bool SelectTab(int index);

signals:
    // Set *cancel to true to keep the active page.
    void BeforeTabChange(int newIndex, bool* cancel);
    void TabChanged(int newIndex);

private:
    void BarChanged(int index);

    QTabBar* m_bar;
    QStackedWidget* m_stack;
    QStringList m_keys;
    int m_selected = -1;
};

}  // namespace ui
