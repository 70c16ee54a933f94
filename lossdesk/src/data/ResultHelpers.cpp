/*
 * Small lookups without state for lists of doubles and for file paths, each with a plain answer
 * for missing input.
 */
#include "data/ResultHelpers.h"

#include <algorithm>

namespace lossdesk::modResults {

int IndexOfValue(const std::vector<double>& list, double value) {
    int position = 1;
    for (double element : list) {
        if (element == value) break;
        ++position;
    }
    return position;
}

bool AreArraysEqual(const WavelengthList& first, const WavelengthList& second) {
    if (!first || !second) return false;
    return *first == *second;
}

QString GetFileExtension(const QString& path) {
    if (path.isEmpty()) return {};
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // For "run.1/fiber" the slash is at 5, so the "." of the folder is cut off and "fiber" is
    // returned; without a separator, -1 + 1 keeps the whole path.
    const QString last = path.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.mid(dot + 1);
}

}  // namespace lossdesk::modResults
