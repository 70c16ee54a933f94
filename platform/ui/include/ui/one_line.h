// One-line text boxes: a field whose text is one line of a document (an identifier, a name, a
// comment that an export writes on one row) takes no tab and no line break. A paste, a drop or
// any other insertion turns each of them into a blank, so that the text stays one line wherever
// it is written later: a tab-separated export keeps one row per record, a CSV one field.
//
//   ui::MakeOneLine(box);   // the box's validator
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace ui {

// `text` with every tab, line break and page break (CR, LF, vertical tab, form feed, NEL, the
// Unicode line and paragraph separators) made a blank.
QString OneLineText(QString text);

// Accepts every text, with the characters OneLineText replaces made blanks (the cursor stays
// where it was: one character replaces one).
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// Gives `box` a OneLineValidator (owned by the box). A text set in code (setText) is not
// validated by Qt: code that sets a text a user chose (an on-screen keyboard) passes it
// through OneLineText itself.
void MakeOneLine(QLineEdit* box);

}  // namespace ui
