// The clipboard editor: puts a cable on the clipboard as text (TAB-separated, CR LF line
// ends), in the order job, cable and fibre information, thresholds, then the result tables.
//
// The text is rendered first and kept in Text; only then is the clipboard the host installed
// (ui::InstallClipboard) given it, replacing what it held (an empty rendering empties it). A
// failing section therefore leaves the user's clipboard as it was. With no clipboard installed,
// or one that cannot be had or refuses the text, Edit fails with E_FAIL.
#pragma once

#include <string>

#include "TextEditor.h"

namespace formatworks {

class CEditorClipboard : public CTextEditor,
                         public com::DispatchImpl<IEditorClipboard>,
                         public com::SupportErrorInfoImpl<IEditorClipboard, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditorClipboard>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>, com::Iface<ILanguage>,
                                         com::Iface<IUnitUse>>;

    CEditorClipboard() : CTextEditor(1003) {}

    // IEditor: no file (E_NOTIMPL, without the lock).
    HRESULT get_FileName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_FileName(BSTR) override { return E_NOTIMPL; }
    HRESULT put_Directory(BSTR) override { return E_NOTIMPL; }
    HRESULT Edit(ICable* pICable) override;

private:
    std::u16string m_text;   // the last rendering, kept until the next Edit
};

}  // namespace formatworks
