// The reading of the command line's words, apart from the start-up that applies them, so that
// the fuzz target of the texts Cablecart takes from outside links without the program.
#include <QString>
#include <QStringList>

#include "app/modMain.h"

namespace modMain {

QStringList TokenizeArgument(const QString& argument) {
    QStringList tokens;
    bool inToken = false, quoted = false;
    QString current;
    for (QChar c : argument.trimmed()) {
        if (!quoted && (c == QLatin1Char('/') || c == QLatin1Char(' '))) {
            if (inToken) tokens << current;
            current.clear();
            inToken = true;
            continue;
        }
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (inToken) current += c;
    }
    if (inToken) tokens << current;
    return tokens;
}

std::pair<QString, QString> SplitSwitch(const QString& token) {
    const QString t = token.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    QString key = t, value;
    if (colon >= 2) {   // position 3 or later, counted from 1
        key = t.left(colon);
        value = t.mid(colon + 1);
    }
    key = key.trimmed().toUpper();
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return {key, value};
}

}  // namespace modMain
