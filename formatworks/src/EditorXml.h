// The XML report editor: writes a cable as the XML report that the report style sheet turns
// into the printed report (see docs/xml-report.md). What the report holds is chosen by the
// IEditorXml properties, its units by IUnitUse, its language text by ILanguage.
//
// Edit builds the report in memory and writes it as a whole or not at all: the bytes go to a
// temporary file in the target's folder that replaces the target only once the report is
// complete. A missing folder or a file that may not be written fails at once; any failure
// leaves the previous file (or no file) as it was.
//
// Locks: IEditor, ILanguage and IUnitUse run under the object's lock, Edit included. The
// IEditorXml accessors take a small lock of their own instead, so they never wait for a
// running Edit; Edit reads them once, at its start. The editor takes no part in the central
// event log.
#pragma once

#include <mutex>

#include "FileEditor.h"
#include "LanguageUnitUse.h"
#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "formatworks/formatworks.h"

namespace formatworks {

struct XmlReportSettings;

class CEditorXml : public com::ObjectRoot,
                   public com::DispatchImpl<IEditorXml>,
                   public CFileEditor,
                   public CLanguageUnitUse,
                   public com::SupportErrorInfoImpl<IEditorXml, IEditor> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEditorXml>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IDispatch, IEditor>, com::Iface<IEditor>, com::Iface<ILanguage>,
                                         com::Iface<IUnitUse>>;

    // The language identifier starts as none (0), the length unit as m.
    CEditorXml() : CFileEditor(this), CLanguageUnitUse(this, 0, 0) {}

    // IEditor (the names are CFileEditor's; the IEditorXml flags choose what is written, not
    // EditSection). Writes Directory + FileName. E_UNEXPECTED for a null cable, a missing
    // folder, a file that cannot be written and a missing cable part; a failing call of the
    // cable or of the unit converter as that call gives it.
    HRESULT Edit(ICable* pICable) override;

    // IEditorXml: a flag's get and put store and return the 16-bit value unchanged (a flag
    // counts as set when it is not zero); a text's get gives a new copy (an empty text when
    // none is stored) and its put stores a copy (null stays null).
    HRESULT get_JobInformation(VARIANT_BOOL* pVal) override;
    HRESULT put_JobInformation(VARIANT_BOOL newVal) override;
    HRESULT get_CableInformation(VARIANT_BOOL* pVal) override;
    HRESULT put_CableInformation(VARIANT_BOOL newVal) override;
    HRESULT get_Thresholds(VARIANT_BOOL* pVal) override;
    HRESULT put_Thresholds(VARIANT_BOOL newVal) override;
    HRESULT get_FiberInformation(VARIANT_BOOL* pVal) override;   // stored only
    HRESULT put_FiberInformation(VARIANT_BOOL newVal) override;
    HRESULT get_OrlResults(VARIANT_BOOL* pVal) override;
    HRESULT put_OrlResults(VARIANT_BOOL newVal) override;
    HRESULT get_BisweepResults(VARIANT_BOOL* pVal) override;
    HRESULT put_BisweepResults(VARIANT_BOOL newVal) override;
    HRESULT get_LossResults(VARIANT_BOOL* pVal) override;
    HRESULT put_LossResults(VARIANT_BOOL newVal) override;
    HRESULT get_PowerResults(VARIANT_BOOL* pVal) override;
    HRESULT put_PowerResults(VARIANT_BOOL newVal) override;
    HRESULT get_ReportName(BSTR* pVal) override;
    HRESULT put_ReportName(BSTR newVal) override;
    HRESULT get_LogoRelativePathAndFileName(BSTR* pVal) override;
    HRESULT put_LogoRelativePathAndFileName(BSTR newVal) override;
    HRESULT get_LegalCopyright(BSTR* pVal) override;
    HRESULT put_LegalCopyright(BSTR newVal) override;
    HRESULT get_SystemInformation(VARIANT_BOOL* pVal) override;
    HRESULT put_SystemInformation(VARIANT_BOOL newVal) override;
    HRESULT get_Logo(VARIANT_BOOL* pVal) override;
    HRESULT put_Logo(VARIANT_BOOL newVal) override;
    HRESULT get_StyleSheetRelativePathAndFileName(BSTR* pVal) override;
    HRESULT put_StyleSheetRelativePathAndFileName(BSTR newVal) override;
    HRESULT get_FiberComment(VARIANT_BOOL* pVal) override;
    HRESULT put_FiberComment(VARIANT_BOOL newVal) override;
    HRESULT get_Reference(VARIANT_BOOL* pVal) override;
    HRESULT put_Reference(VARIANT_BOOL newVal) override;

private:
    // What the IEditorXml accessors reach, under m_propertyLock.
    struct Properties {
        VARIANT_BOOL jobInformation = VARIANT_TRUE;
        VARIANT_BOOL cableInformation = VARIANT_TRUE;
        VARIANT_BOOL thresholds = VARIANT_TRUE;
        VARIANT_BOOL fiberInformation = VARIANT_TRUE;
        VARIANT_BOOL orlResults = VARIANT_TRUE;
        VARIANT_BOOL bisweepResults = VARIANT_TRUE;
        VARIANT_BOOL lossResults = VARIANT_TRUE;
        VARIANT_BOOL powerResults = VARIANT_TRUE;
        VARIANT_BOOL systemInformation = VARIANT_FALSE;
        VARIANT_BOOL logo = VARIANT_TRUE;
        VARIANT_BOOL fiberComment = VARIANT_TRUE;
        VARIANT_BOOL reference = VARIANT_TRUE;
        com::Bstr reportName{u"OLTS Report"};
        com::Bstr logoRelativePathAndFileName;
        com::Bstr legalCopyright;
        com::Bstr styleSheetRelativePathAndFileName;
    };
    HRESULT GetFlag(VARIANT_BOOL Properties::*flag, VARIANT_BOOL* pVal);
    HRESULT PutFlag(VARIANT_BOOL Properties::*flag, VARIANT_BOOL newVal);
    HRESULT GetText(com::Bstr Properties::*text, BSTR* pVal);
    HRESULT PutText(com::Bstr Properties::*text, BSTR newVal);
    // The report's settings as they are now (the caller holds the object's lock).
    XmlReportSettings Snapshot();

    std::mutex m_propertyLock;
    Properties m_properties;

    LONG m_lossUnit = 130001;      // dB; nothing changes it
};

}  // namespace formatworks
