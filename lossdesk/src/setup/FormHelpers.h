// Small helpers of the set-up and report windows: a control given its name (the translator and
// the tests find it by that), a step whose failure is ignored, and the two parts of a path
// written with "/" or "\".
#pragma once

#include <QString>

namespace lossdesk {

template <class W>
W* Named(W* control, const QString& name) {
    control->setObjectName(name);
    return control;
}
template <class W>
W* Named(W* control, const char* name) {
    return Named(control, QString::fromLatin1(name));
}

// Runs a step of a handler whose failures are ignored: the next step runs.
template <class F>
void IgnoringFailure(F&& step) {
    try {
        step();
    } catch (...) {
    }
}

// The file-name part of a path (the whole text when it has no separator) and its folder part
// (empty when it has none).
inline QString FileNamePart(const QString& path) {
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? path : path.mid(at + 1);
}
inline QString FolderPart(const QString& path) {
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? QString() : path.left(at);
}

}  // namespace lossdesk
