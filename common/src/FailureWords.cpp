#include "common/FailureWords.h"

#include "common/CTranslator.h"
#include "errorhandling/FileFailure.h"
#include "errorhandling/MessageTable.h"

QString FailureWords(CTranslator* translator, HRESULT hr) {
    std::string words = QuorvelError::FileFailureText(hr);
    if (words.empty()) words = QuorvelError::FailureCodeText(hr);
    const QString text = QString::fromStdString(words).trimmed();
    if (text.isEmpty() || !translator) return text;
    return translator->Translate(text);
}
