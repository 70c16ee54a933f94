// CTextboxNumber: keeps one text box to a number. It filters the keys typed into the box
// (digits, one decimal separator with a limited number of decimals, a leading sign where
// allowed), checks the box's value against optional inclusive bounds, shows a message naming
// the bounds, and, when the program runs with the on-screen keyboard, opens the numeric keypad
// on a click in the box.
//
// The decimal separator and what counts as a number come from the locale given (the user's by
// default). Texts typed in other ways (pasted) are not filtered: IsValid is the check that
// counts, and the owner asks it before it takes the box's value.
#pragma once

#include <QLineEdit>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

#include "com/types.h"



namespace lossdesk {

class SetupShell;

// The key filter as a function of what it looks at: whether the character `code` typed into a
// box holding `text`, with the caret at `caret` (0-based) and `selectionLength` characters
// selected from there, may go in. `precision`: 0 no separator, above 0 at most that many
// decimals, below 0 any number of them. `allowedSign`: 0 no sign, 1 or 2 only "-", other
// values both. Codes below 32 (Backspace and the other control keys) always pass.
bool NumberKeyAccepted(int code, const QString& text, int caret, int selectionLength, LONG precision,
                       LONG allowedSign, QChar separator);

class CTextboxNumber : public QObject {
    Q_OBJECT
public:
    static const QString kDefaultMessage;      // "Value "%value%" is out of bounds or is an invalid number. ..."
    static const QString kDefaultMessageMin;   // "%nl%Minimum = %minimum%"
    static const QString kDefaultMessageMax;   // "%nl%Maximum = %maximum%"

    explicit CTextboxNumber(SetupShell& shell, QLocale locale = QLocale(), QObject* parent = nullptr);
    ~CTextboxNumber() override;

    LONG Precision() const { return m_precision; }
    void SetPrecision(LONG precision) { m_precision = precision; }
    // An empty bound reads as 0; a bound once set cannot be made empty again through these.
    double MinValue() const { return m_min.value_or(0.0); }
    void SetMinValue(double value) { m_min = value; }
    double MaxValue() const { return m_max.value_or(0.0); }
    void SetMaxValue(double value) { m_max = value; }
    bool HasMinValue() const { return m_min.has_value(); }
    bool HasMaxValue() const { return m_max.has_value(); }
    QString Message() const { return m_message; }
    void SetMessage(const QString& text) { m_message = text; }
    QString MessageMin() const { return m_messageMin; }
    void SetMessageMin(const QString& text) { m_messageMin = text; }
    QString MessageMax() const { return m_messageMax; }
    void SetMessageMax(const QString& text) { m_messageMax = text; }

    // Watches `box` (moving away from a box watched before) with these two settings; the
    // bounds are not touched.
    void Init(QLineEdit* box, LONG precision, LONG allowedSign);
    // The keypad's title and number kind, the bounds (empty: none), whether the keypad starts
    // from the box's value, and whether a value out of bounds shows the limits (else a beep).
    void InitVKeyboard(const QString& windowTitle, LONG numType, std::optional<double> minValue,
                       std::optional<double> maxValue, bool initWithValue, bool showLimitsOnError);

    // The box's text is a number of the locale within the bounds.
    bool IsValid() const;
    // The limits message for `value` (the box's text when there is none).
    void ShowLimits(const QVariant& value = QVariant());
    // The limits message's text for `value`.
    QString LimitsText(const QVariant& value = QVariant()) const;

    QLineEdit* TextBox() const { return m_box; }
    const QLocale& Locale() const { return m_locale; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowKeypad();
    QString NumberText(double value) const;

    SetupShell& m_shell;
    QLocale m_locale;
    QPointer<QLineEdit> m_box;
    LONG m_precision = 0;
    LONG m_allowedSign = 0;
    std::optional<double> m_min, m_max;
    QString m_message = kDefaultMessage;
    QString m_messageMin = kDefaultMessageMin;
    QString m_messageMax = kDefaultMessageMax;
    QString m_windowTitle;
    LONG m_numType = 0;
    bool m_initWithValue = false;
    bool m_showLimitsOnError = false;
};

}  // namespace lossdesk
