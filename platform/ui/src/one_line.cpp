/*
 * Keeps text on one line by turning tabs and line-breaking characters into spaces, either directly
 * or through a validator attached to a line edit.
 */
#include "ui/one_line.h"

#include <QLineEdit>

#include <algorithm>

namespace ui {

namespace {

bool BreaksTheLine(QChar c) {
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:   // next line
    case 0x2028:   // line separator
    case 0x2029:   // paragraph separator
        return true;
    default:
        return false;
    }
}

}  // namespace

QString OneLineText(QString text) {
    // Replaced one for one, so the length stays the same: a carriage return and line feed become
    // two spaces.
    for (QChar& c : text)
        if (BreaksTheLine(c)) c = QLatin1Char(' ');
    return text;
}

QValidator::State OneLineValidator::validate(QString& input, int&) const {
    // Input is repaired in place and never refused.
    fixup(input);
    return Acceptable;
}

void OneLineValidator::fixup(QString& input) const {
    if (std::any_of(input.cbegin(), input.cend(), BreaksTheLine)) input = OneLineText(input);
}

void MakeOneLine(QLineEdit* box) { box->setValidator(new OneLineValidator(box)); }

}  // namespace ui
