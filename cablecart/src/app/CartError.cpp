#include "app/CartError.h"

#include "com/bstr.h"
#include "com/oleauto.h"
#include "com/ptr.h"

namespace {

QString FromBstr(BSTR b) {
    const com::Bstr copy = com::Bstr::Copy(b);
    const std::u16string_view v = copy.View();
    return QString(reinterpret_cast<const QChar*>(v.data()), static_cast<qsizetype>(v.size()));
}

QString SystemText(HRESULT hr) {
    const std::string text = com::SystemMessageText(hr);
    return QString::fromStdString(text).trimmed();
}

}  // namespace

CartError ErrorFromCall(HRESULT hr) {
    com::ComPtr<IErrorInfo> info;
    QString description, source;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text))) description = FromBstr(text);
        SysFreeString(text);
        text = nullptr;
        if (SUCCEEDED(info->GetSource(&text))) source = FromBstr(text);
        SysFreeString(text);
    }
    if (description.isEmpty()) description = SystemText(hr);
    return CartError(hr, description, source);
}

void CheckCall(HRESULT hr) {
    if (FAILED(hr)) throw ErrorFromCall(hr);
}

CartError ErrorFromException(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CartError& e) {
        return e;
    } catch (const com::ComError& e) {
        return CartError(e.Error(), SystemText(e.Error()));
    } catch (const std::exception& e) {
        return CartError(E_FAIL, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return CartError(E_FAIL, SystemText(E_FAIL));
    }
}
