/*
 * Drives automation objects by member name through IDispatch, with Qt strings converted to BSTRs
 * on the way in. Text and object setters both go through PutProperty, which packs one argument and
 * hands the call's HRESULT to CheckCall. A null target throws CartError with E_POINTER before any
 * call is made.
 */
#include "app/Automation.h"

#include <vector>

#include "app/CartError.h"
#include "com/bstr.h"
#include "com/dispatch.h"

namespace automation {

com::Bstr ToBstr(const QString& text) {
    // The length is passed along, so the text is not cut at an embedded null character.
    return com::Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString FromBstr(BSTR text) {
    const com::Bstr copy = com::Bstr::Copy(text);
    const std::u16string_view v = copy.View();
    // QString copies the characters here, so the result outlives the temporary BSTR.
    return QString(reinterpret_cast<const QChar*>(v.data()), static_cast<qsizetype>(v.size()));
}

void PutProperty(IDispatch* object, const char16_t* name, const com::Variant& value) {
    if (!object) throw CartError(E_POINTER, QStringLiteral("There is no object to set \"%1\" on.").arg(QString::fromUtf16(name)));
    std::vector<com::Variant> args{value};
    CheckCall(com::InvokeByName(object, name, DISPATCH_PROPERTYPUT, args));
}

void PutText(IDispatch* object, const char16_t* name, const QString& text) {
    PutProperty(object, name, com::Variant(ToBstr(text)));
}

void PutObject(IDispatch* object, const char16_t* name, IDispatch* value) {
    PutProperty(object, name, com::Variant(value));
}

void CallMethod(IDispatch* object, const char16_t* name, const com::Variant& argument) {
    if (!object) throw CartError(E_POINTER, QStringLiteral("There is no object to call \"%1\" on.").arg(QString::fromUtf16(name)));
    std::vector<com::Variant> args{argument};
    CheckCall(com::InvokeByName(object, name, DISPATCH_METHOD, args));
}

com::ComPtr<ICable> Read(IDispatch* reader) {
    if (!reader) throw CartError(E_POINTER, QStringLiteral("There is no reader to read with."));
    VARIANT out;
    VariantInit(&out);
    std::vector<com::Variant> args{com::ByRef(out)};
    const HRESULT hr = com::InvokeByName(reader, u"Read", DISPATCH_METHOD, args);
    // Takes over out before hr is checked, so its contents are still released if the check throws.
    com::Variant result = com::Variant::Attach(out);
    CheckCall(hr);
    com::ComPtr<ICable> cable;
    IUnknown* unknown = nullptr;
    if (result.vt == VT_DISPATCH) unknown = result.pdispVal;
    else if (result.vt == VT_UNKNOWN) unknown = result.punkVal;
    // A result of another type leaves unknown null and gives the same error as an object without
    // ICable. QueryInterface gives cable its own reference, which outlasts result.
    if (!unknown || FAILED(unknown->QueryInterface(ICable::iid, cable.ReleaseAndGetVoidAddress())))
        throw CartError(E_NOINTERFACE, QStringLiteral("The reader gave no cable."));
    return cable;
}

}  // namespace automation
