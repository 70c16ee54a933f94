// What the text editors and the XML editor keep for ILanguage and IUnitUse: the language
// members (stored, and the language text returned) and the two unit codes, stored unchecked
// for the renderer to interpret.
//
// It is a part of its editor, not an object of its own: every member runs in the error
// library's frame under the editor's object lock, and the editor reads the stored values under
// that lock too.
#pragma once

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class CLanguageUnitUse : public com::DispatchImpl<ILanguage>, public com::DispatchImpl<IUnitUse> {
public:
    // ILanguage
    HRESULT put_LanguageId(LONG newVal) override;
    HRESULT put_DictionnaryLocation(BSTR newVal) override;
    // A null BSTR stores null.
    HRESULT put_LanguageStringId(BSTR newVal) override;
    // A copy of the stored text, an empty text for a stored null; with a null out pointer
    // nothing is written. S_OK either way.
    HRESULT get_LanguageStringId(BSTR* newVal) override;
    // IUnitUse
    HRESULT put_PowerUnit(LONG newVal) override;
    HRESULT put_LengthUnit(LONG newVal) override;

protected:
    // `object` is the editor this part belongs to (its lock guards the members below).
    CLanguageUnitUse(com::ObjectRoot* object, LONG languageId, LONG lengthUnit)
        : m_object(object), m_languageId(languageId), m_lengthUnit(lengthUnit) {}
    ~CLanguageUnitUse() = default;
    CLanguageUnitUse(const CLanguageUnitUse&) = delete;
    CLanguageUnitUse& operator=(const CLanguageUnitUse&) = delete;

    // Read under the editor's lock.
    const com::Bstr& LanguageStringId() const { return m_languageStringId; }
    LONG PowerUnit() const { return m_powerUnit; }
    LONG LengthUnit() const { return m_lengthUnit; }

private:
    com::ObjectRoot* const m_object;
    LONG m_languageId;                 // stored only
    com::Bstr m_dictionnaryLocation;   // stored only
    com::Bstr m_languageStringId;
    LONG m_lengthUnit;
    LONG m_powerUnit = 120000;         // W
};

}  // namespace formatworks
