#include "EditorXml.h"

#include <string>

#include "Classes.h"
#include "XmlReport.h"
#include "errorhandling/FileFailure.h"
#include "errorhandling/MethodFrame.h"
#include "system/files.h"
#include "system/utf8.h"

namespace formatworks {

HRESULT CreateEditorXml(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditorXml>(outer, riid, ppv);
}

// ---------------------------------------------------------------------------------------
// IEditor

HRESULT CEditorXml::Edit(ICable* pICable) {
    return QuorvelError::MethodFrame(this, [&] {
        const XmlReportSettings settings = Snapshot();
        XCHECK_COND(pICable != nullptr, E_UNEXPECTED);
        com::ComPtr<IThreshold> threshold;
        pICable->get_Threshold(&threshold);   // the report checks it where it needs it

        // The folder text and the name joined as they are; the path reaches the file system in
        // UTF-8 with "\" read as a separator. A missing folder or a target that may not be
        // written stops here, before anything is built: the old file stays as it was.
        const std::u16string path = TargetPath();
        sys::AtomicWriteOptions options;
        options.mode = 0666;               // less the umask, as a new file of any program
        options.asOpenForWriting = true;   // a read-only target is refused, a replaced one keeps its mode
        sys::AtomicFileWriter file;
        const int opened = file.Open(sys::NormalizePath(sys::Utf16ToUtf8(path)), options);
        XCHECK_COND(opened == 0, QuorvelError::FileWriteFailureCode(opened, E_UNEXPECTED));

        XmlReport report(settings, pICable, threshold.Get());
        report.Build();
        const bool saved = report.Save([&](std::string_view bytes) {
            file.Write(bytes);
            return true;
        });
        // A failed write (a full disk) leaves the old file too: the temporary file is dropped.
        XCHECK_COND(saved, E_UNEXPECTED);
        const int written = file.Commit();
        XCHECK_COND(written == 0, QuorvelError::FileWriteFailureCode(written, E_UNEXPECTED));
    });
}

XmlReportSettings CEditorXml::Snapshot() {
    XmlReportSettings s;
    {
        std::lock_guard<std::mutex> lock(m_propertyLock);
        const Properties& p = m_properties;
        s.jobInformation = p.jobInformation != VARIANT_FALSE;
        s.cableInformation = p.cableInformation != VARIANT_FALSE;
        s.thresholds = p.thresholds != VARIANT_FALSE;
        s.orlResults = p.orlResults != VARIANT_FALSE;
        s.bisweepResults = p.bisweepResults != VARIANT_FALSE;
        s.lossResults = p.lossResults != VARIANT_FALSE;
        s.powerResults = p.powerResults != VARIANT_FALSE;
        s.systemInformation = p.systemInformation != VARIANT_FALSE;
        s.logo = p.logo != VARIANT_FALSE;
        s.fiberComment = p.fiberComment != VARIANT_FALSE;
        s.reference = p.reference != VARIANT_FALSE;
        s.reportName = p.reportName.ToU16();
        s.logoRelativePathAndFileName = p.logoRelativePathAndFileName.ToU16();
        s.legalCopyright = p.legalCopyright.ToU16();
        s.styleSheetRelativePathAndFileName = p.styleSheetRelativePathAndFileName.ToU16();
    }
    s.languageStringId = LanguageStringId().ToU16();
    s.lengthUnit = LengthUnit();
    s.powerUnit = PowerUnit();
    s.lossUnit = m_lossUnit;
    return s;
}

// ---------------------------------------------------------------------------------------
// IEditorXml

HRESULT CEditorXml::GetFlag(VARIANT_BOOL Properties::*flag, VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_propertyLock);
    *pVal = m_properties.*flag;
    return S_OK;
}

HRESULT CEditorXml::PutFlag(VARIANT_BOOL Properties::*flag, VARIANT_BOOL newVal) {
    std::lock_guard<std::mutex> lock(m_propertyLock);
    m_properties.*flag = newVal;
    return S_OK;
}

HRESULT CEditorXml::GetText(com::Bstr Properties::*text, BSTR* pVal) {
    return QuorvelError::MethodFrameNoLock([&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        std::lock_guard<std::mutex> lock(m_propertyLock);
        // An empty text, never null, when none is stored; a copy that cannot be made is
        // E_OUTOFMEMORY.
        const std::u16string_view stored = (m_properties.*text).View();
        *pVal = SysAllocStringLen(stored.data(), static_cast<UINT>(stored.size()));
        XCHECK_COND(*pVal != nullptr, E_OUTOFMEMORY);
    });
}

HRESULT CEditorXml::PutText(com::Bstr Properties::*text, BSTR newVal) {
    return QuorvelError::MethodFrameNoLock([&] {
        com::Bstr copy = com::Bstr::Copy(newVal);   // made before the lock is taken
        std::lock_guard<std::mutex> lock(m_propertyLock);
        std::swap(m_properties.*text, copy);
    });
}

#define EDITOR_XML_FLAG(Name, field)                                                                             \
    HRESULT CEditorXml::get_##Name(VARIANT_BOOL* pVal) { return GetFlag(&Properties::field, pVal); }            \
    HRESULT CEditorXml::put_##Name(VARIANT_BOOL newVal) { return PutFlag(&Properties::field, newVal); }
#define EDITOR_XML_TEXT(Name, field)                                                                             \
    HRESULT CEditorXml::get_##Name(BSTR* pVal) { return GetText(&Properties::field, pVal); }                    \
    HRESULT CEditorXml::put_##Name(BSTR newVal) { return PutText(&Properties::field, newVal); }

EDITOR_XML_FLAG(JobInformation, jobInformation)
EDITOR_XML_FLAG(CableInformation, cableInformation)
EDITOR_XML_FLAG(Thresholds, thresholds)
EDITOR_XML_FLAG(FiberInformation, fiberInformation)
EDITOR_XML_FLAG(OrlResults, orlResults)
EDITOR_XML_FLAG(BisweepResults, bisweepResults)
EDITOR_XML_FLAG(LossResults, lossResults)
EDITOR_XML_FLAG(PowerResults, powerResults)
EDITOR_XML_TEXT(ReportName, reportName)
EDITOR_XML_TEXT(LogoRelativePathAndFileName, logoRelativePathAndFileName)
EDITOR_XML_TEXT(LegalCopyright, legalCopyright)
EDITOR_XML_FLAG(SystemInformation, systemInformation)
EDITOR_XML_FLAG(Logo, logo)
EDITOR_XML_TEXT(StyleSheetRelativePathAndFileName, styleSheetRelativePathAndFileName)
EDITOR_XML_FLAG(FiberComment, fiberComment)
EDITOR_XML_FLAG(Reference, reference)

#undef EDITOR_XML_FLAG
#undef EDITOR_XML_TEXT

}  // namespace formatworks
