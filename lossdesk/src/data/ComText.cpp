#include "data/ComText.h"

#include "CAppContext.h"
#include "ModGlobal.h"
#include "ModMain.h"
#include "common/FailureWords.h"

namespace lossdesk {

AppError ComFailure(HRESULT hr, const QString& source) {
    // The servers post no description: a failed file write's words (the same for the results
    // file and every export), else the system's, else the message table's, in the interface's
    // language.
    const CAppContext* context = GlobalContext();
    QString text = FailureWords(context ? context->Translator.get() : nullptr, hr);
    if (text.isEmpty())
        text = QStringLiteral("Error 0x") + QString::number(static_cast<quint32>(hr), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    return AppError(static_cast<std::int32_t>(hr), text, source);
}

std::vector<double> TakeDoubles(SAFEARRAY* array) {
    com::SafeArray owned = com::SafeArray::Attach(array);
    if (!array) return {};
    if (owned.Dims() != 1 || owned.ElementType() != VT_R8) throw ComFailure(DISP_E_TYPEMISMATCH);
    const LONG count = owned.UBound() - owned.LBound() + 1;
    if (count <= 0) return {};
    com::SafeArrayAccess access(array);
    const double* data = access.Data<double>();
    return std::vector<double>(data, data + count);
}

}  // namespace lossdesk
