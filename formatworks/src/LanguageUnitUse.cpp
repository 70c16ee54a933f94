/*
 * Keeps the language and unit settings of the editor it is part of; the setters only store, and
 * the language text alone can be read back through the interface.
 */
#include "LanguageUnitUse.h"

#include "errorhandling/MethodFrame.h"

namespace formatworks {

HRESULT CLanguageUnitUse::put_LanguageId(LONG newVal) {
    return QuorvelError::MethodFrame(m_object, [&] { m_languageId = newVal; });
}

HRESULT CLanguageUnitUse::put_DictionnaryLocation(BSTR newVal) {
    return QuorvelError::MethodFrame(m_object, [&] { m_dictionnaryLocation = com::Bstr::Copy(newVal); });
}

HRESULT CLanguageUnitUse::put_LanguageStringId(BSTR newVal) {
    return QuorvelError::MethodFrame(m_object, [&] { m_languageStringId = com::Bstr::Copy(newVal); });
}

HRESULT CLanguageUnitUse::get_LanguageStringId(BSTR* newVal) {
    return QuorvelError::MethodFrame(m_object, [&] {
        if (!newVal) return;
        // Null becomes an empty text only for the client: the member stays null, so the editor can
        // still tell a text never set from an empty one.
        if (m_languageStringId.IsNull()) {
            XCHECK_HR(com::Bstr(u"").CopyTo(newVal));
        } else {
            XCHECK_HR(m_languageStringId.CopyTo(newVal));
        }
    });
}

HRESULT CLanguageUnitUse::put_PowerUnit(LONG newVal) {
    return QuorvelError::MethodFrame(m_object, [&] { m_powerUnit = newVal; });
}

HRESULT CLanguageUnitUse::put_LengthUnit(LONG newVal) {
    return QuorvelError::MethodFrame(m_object, [&] { m_lengthUnit = newVal; });
}

}  // namespace formatworks
