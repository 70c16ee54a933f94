// The delimited-text editor: writes a cable as a text file (TAB-separated by default, CSV with
// the separator ","), in the order result tables, thresholds, fibre, cable and job
// information, each in the units the client chose.
//
// The file is the folder text followed directly by the file name (both kept in the ANSI code
// page). It is written as a whole or not at all: the text goes to a temporary file in the
// target's folder, each LF reaching the disk as CR LF, and replaces the target only once every
// section was written; a failure leaves the previous file (or no file) as it was.
#pragma once

#include <string>

#include "TextEditor.h"

namespace formatworks {

class CEditorAscii : public CTextEditor,
                     public com::DispatchImpl<IEditorAscii>,
                     public com::SupportErrorInfoImpl<IEditorAscii, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditorAscii>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>, com::Iface<ILanguage>,
                                         com::Iface<IUnitUse>>;

    CEditorAscii() : CTextEditor(0) {}

    // IEditorAscii
    HRESULT put_Separator(BSTR newVal) override;
    // IEditor
    HRESULT get_FileName(BSTR* pVal) override;
    HRESULT put_FileName(BSTR newVal) override;
    HRESULT put_Directory(BSTR newVal) override;
    // STG_E_ACCESSDENIED when the file cannot be created (missing folder, a read-only target,
    // a folder by that name); STG_E_MEDIUMFULL when it does not fit; STG_E_WRITEFAULT for
    // another write failure; a section's failure as the section gives it.
    HRESULT Edit(ICable* pICable) override;

private:
    std::u16string m_separator = u"\t";
    std::string m_fileName;    // ANSI code page
    std::string m_directory;   // ANSI code page
};

}  // namespace formatworks
