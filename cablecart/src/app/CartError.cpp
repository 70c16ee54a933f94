/*
 * Turns every failed component call or caught exception into one type, CartError, so callers have
 * a single failure to handle. CheckCall throws what ErrorFromCall builds, and ErrorFromException
 * folds whatever was caught later into the same type.
 */
#include "app/CartError.h"

#include "app/modMain.h"
#include "com/bstr.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "common/CTranslator.h"
#include "common/FailureWords.h"

namespace {

QString FromBstr(BSTR b) {
    const com::Bstr copy = com::Bstr::Copy(b);
    const std::u16string_view v = copy.View();
    return QString(reinterpret_cast<const QChar*>(v.data()), static_cast<qsizetype>(v.size()));
}

}  // namespace

QString CodeText(HRESULT hr) { return FailureWords(modMain::g_oTranslator.get(), hr); }

CartError ErrorFromCall(HRESULT hr) {
    com::ComPtr<IErrorInfo> info;
    QString description, source;
    // GetErrorInfo hands over this thread's error object and clears it, so it must be read before
    // other calls replace it.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text))) description = FromBstr(text);
        // FromBstr has made its own copy, so the string is released here; SysFreeString accepts
        // null when the getter gave nothing.
        SysFreeString(text);
        text = nullptr;
        if (SUCCEEDED(info->GetSource(&text))) source = FromBstr(text);
        SysFreeString(text);
    }
    // A server's own text, as the table gives it, is shown in the interface's language.
    if (description.isEmpty()) description = CodeText(hr);
    else if (modMain::g_oTranslator) description = modMain::g_oTranslator->Translate(description);
    return CartError(hr, description, source);
}

void CheckCall(HRESULT hr) {
    if (FAILED(hr)) throw ErrorFromCall(hr);
}

CartError ErrorFromException(std::exception_ptr failure) {
    try {
        // The handlers run from the particular to the general: CartError is itself a
        // std::exception and would lose its number and source in that handler.
        std::rethrow_exception(failure);
    } catch (const CartError& e) {
        return e;
    } catch (const com::ComError& e) {
        return CartError(e.Error(), CodeText(e.Error()));
    } catch (const std::exception& e) {
        return CartError(E_FAIL, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return CartError(E_FAIL, CodeText(E_FAIL));
    }
}
