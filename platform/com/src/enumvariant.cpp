/*
 * Hands out VARIANT items through the shared enumerator, giving each caller its own copy.
 */
#include "com/enumvariant.h"

#include "enumerator.h"

namespace com {

namespace {
HRESULT CopyVariant(const Variant& from, VARIANT& to) {
    // VariantCopy clears its destination first, so the caller's uninitialised slot must be made
    // empty before it.
    VariantInit(&to);
    return VariantCopy(&to, &from);
}
void ClearVariant(VARIANT& v) { VariantClear(&v); }
using EnumVariant = detail::Enumerator<IEnumVARIANT, VARIANT, Variant, &CopyVariant, &ClearVariant>;
}  // namespace

HRESULT CreateEnumVariant(std::vector<Variant> items, IEnumVARIANT** out) {
    return EnumVariant::Create(std::move(items), out);
}

}  // namespace com
