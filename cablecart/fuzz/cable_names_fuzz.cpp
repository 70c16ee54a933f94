// Fuzz target of what Cablecart makes of texts from outside: cable identifiers from the handheld
// or a file (made safe, made unique, joined into output file names) and command-line arguments.
// Input: lines of UTF-8 (invalid bytes become replacement characters); every line is a cable ID
// of one listing and also an argument. The names must stay plain file names in the destination
// folder, within 255 bytes, and unique.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/modMain.h"
#include "cables/CableNames.h"
#include "settings/CSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\n');
    CSettings settings;
    settings.SetPrefix(QString::fromUtf8(lines.value(0)).left(40).replace(QLatin1Char('/'), QLatin1Char('_')));
    settings.SetOutputType(1);
    const std::size_t budget = CableNames::BudgetFor(settings.Prefix() + QLatin1Char('_'));
    CableNames names;
    QSet<QString> seen;
    for (const QByteArray& line : lines) {
        const QString id = QString::fromUtf8(line);
        const QString safe = CableNames::SafeCableName(id, budget);
        if (static_cast<std::size_t>(safe.toUtf8().size()) > budget) std::abort();
        if (safe.contains(QLatin1Char('/')) || safe.contains(QLatin1Char('\\')) || safe.contains(QChar(0)) ||
            safe == QLatin1String(".") || safe == QLatin1String(".."))
            std::abort();
        const QString unique = names.MakeUnique(safe);
        if (seen.contains(unique)) std::abort();
        seen.insert(unique);
        const QString file = settings.OutputFileName(unique, 37999.9791666667);
        if (file.toUtf8().size() > 255 || file.contains(QLatin1Char('/'))) std::abort();
        for (const QString& token : modMain::TokenizeArgument(id)) modMain::SplitSwitch(token);
    }
    return 0;
}
