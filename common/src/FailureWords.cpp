/*
 * Takes the first source that has words for a code and puts them through the translator when there
 * is one.
 */
#include "common/FailureWords.h"

#include <string>

#include "common/CTranslator.h"
#include "errorhandling/FileFailure.h"
#include "errorhandling/MessageTable.h"
#include "system/files.h"

QString FailureWords(CTranslator* translator, HRESULT hr) {
    std::string words = QuorvelError::FileFailureText(hr);
    if (words.empty()) words = QuorvelError::FailureCodeText(hr);
    const QString text = QString::fromStdString(words).trimmed();
    // Leaves before the translator is asked, so a code without words gives an empty string.
    if (text.isEmpty() || !translator) return text;
    return translator->Translate(text);
}

QString FileCauseWords(CTranslator* translator, int err, QuorvelError::FileUse use) {
    std::string words = QuorvelError::FileCauseText(err, use);
    if (words.empty()) words = sys::FileErrorText(err);
    const QString text = QString::fromStdString(words);
    return translator ? translator->Translate(text) : text;
}
