// ucNextFiber: the name under which the next fibre result is stored, in four boxes: the cable
// name (read-only), a fibre prefix, a fibre number and the full fibre name (prefix followed by
// number). The host decides prefix and number; the control only pads the number ("000") and
// joins the two. Its boxes are its state: every read gives a box's text.
//
// Typing limits (15, 12, 3 and 15 characters) bound what the user types, never what the control
// is given.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "PropertyBag.h"
#include "data/ResultsViews.h"
#include "ui/ole_color.h"

class QGroupBox;
class QLabel;
class QLineEdit;
namespace ui {
class SeparatorFrame;
}

class ucNextFiber : public QWidget, public lossdesk::INextFiber {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ucNextFiber")
public:
    explicit ucNextFiber(QWidget* parent = nullptr);

    // Stored and persisted only; nothing applies them to the boxes.
    ui::OleColor BackColor() const { return m_backColor; }
    void SetBackColor(ui::OleColor color);
    ui::OleColor ForeColor() const { return m_foreColor; }
    void SetForeColor(ui::OleColor color);
    bool EnabledProperty() const { return m_enabled; }
    void SetEnabledProperty(bool enabled);
    QFont Font() const { return m_font; }
    void SetFont(const QFont& font);
    short BackStyle() const { return m_backStyle; }
    void SetBackStyle(short style);
    short BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(short style);
    void Refresh() {}

    QString FiberPrefix() const;
    void SetFiberPrefix(const QString& prefix);
    QString FiberNumber() const override;
    // Puts the value formatted with "000" in the number box.
    void SetFiberNumber(const QString& number);
    QString fiberName() const;
    // Prefix and number as given (no "000"); reports no change.
    void InitName(const QString& prefix, const QString& number);
    QString CableName() const;
    void SetCableName(const QString& name) override;

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // "000": a text that reads as a number, rounded to a whole number with at least three
    // digits; any other text unchanged.
    static QString FormatNumber(const QString& text);

    QLineEdit* CableBox() const { return m_cable; }
    QLineEdit* PrefixBox() const { return m_prefix; }
    QLineEdit* NumberBox() const { return m_number; }
    QLineEdit* NameBox() const { return m_name; }

signals:
    // The host's stored value of this key changed.
    void PropertyChanged(const QString& key);

private:
    void JoinName();

    QGroupBox* m_frame;
    QLineEdit* m_cable;
    QLineEdit* m_prefix;
    QLineEdit* m_number;
    QLineEdit* m_name;
    ui::OleColor m_backColor = 0;
    ui::OleColor m_foreColor = 0;
    bool m_enabled = false;
    QFont m_font;
    short m_backStyle = 0;
    short m_borderStyle = 0;
};
