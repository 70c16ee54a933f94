/*
 * Turns result codes and caught exceptions into Failure objects, so that callers handle one type
 * with a code, a text and a source.
 */
#include "data/Failure.h"

#include <new>
#include <stdexcept>

#include "com/oleauto.h"
#include "com/ptr.h"

namespace lossdesk {

Failure Failure::FromHResult(HRESULT code, QString source) {
    // A code without a system text is named in hexadecimal; the unsigned cast keeps a negative
    // code from printing with a minus sign.
    QString text = QString::fromStdString(com::SystemMessageText(code)).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Error 0x") +
               QString::number(static_cast<quint32>(code), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    return Failure(code, text, std::move(source));
}

// Call it only inside a handler, as the bare rethrow needs a current exception.
Failure Failure::FromCurrentException(QString source) {
    try {
        throw;
    } catch (const Failure& failure) {
        return failure;
    } catch (const com::ComError& error) {
        return FromHResult(error.Error(), std::move(source));
    } catch (const std::bad_alloc&) {
        return FromHResult(E_OUTOFMEMORY, std::move(source));
    } catch (const std::exception& error) {
        return Failure(E_FAIL, QString::fromUtf8(error.what()), std::move(source));
    } catch (...) {
        return Failure(E_UNEXPECTED, QStringLiteral("Unexpected failure"), std::move(source));
    }
}

}  // namespace lossdesk
