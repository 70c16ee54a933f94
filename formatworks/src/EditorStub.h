// The members of the text and report editors whose rendering is not built yet: IEditor,
// ILanguage and IUnitUse, each answering E_NOTIMPL without taking the object's lock.
#pragma once

#include "com/dispatch.h"
#include "com/object.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class CEditorStub : public com::ObjectRoot,
                    public com::DispatchImpl<IEditor>,
                    public com::DispatchImpl<ILanguage>,
                    public com::DispatchImpl<IUnitUse> {
public:
    // IEditor
    HRESULT get_FileName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_FileName(BSTR) override { return E_NOTIMPL; }
    HRESULT put_EditSection(LONG) override { return E_NOTIMPL; }
    HRESULT put_Directory(BSTR) override { return E_NOTIMPL; }
    HRESULT Edit(ICable*) override { return E_NOTIMPL; }
    // ILanguage
    HRESULT put_LanguageId(LONG) override { return E_NOTIMPL; }
    HRESULT put_DictionnaryLocation(BSTR) override { return E_NOTIMPL; }
    HRESULT put_LanguageStringId(BSTR) override { return E_NOTIMPL; }
    HRESULT get_LanguageStringId(BSTR*) override { return E_NOTIMPL; }
    // IUnitUse
    HRESULT put_PowerUnit(LONG) override { return E_NOTIMPL; }
    HRESULT put_LengthUnit(LONG) override { return E_NOTIMPL; }
};

}  // namespace formatworks
