#include "EditorAscii.h"

#include "Classes.h"
#include "FormatDataResult.h"
#include "TextHelpers.h"
#include "errorhandling/FileFailure.h"
#include "errorhandling/MethodFrame.h"
#include "system/codepage.h"
#include "system/files.h"
#include "system/utf8.h"

namespace formatworks {
namespace {

constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001D);

}  // namespace

HRESULT CreateEditorAscii(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditorAscii>(outer, riid, ppv);
}

HRESULT CEditorAscii::put_Separator(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_separator = com::Bstr::Copy(newVal).ToU16(); });
}

HRESULT CEditorAscii::get_FileName(BSTR* pVal) {
    return QuorvelError::MethodFrame(this, [&] { GiveAnsiAsBstr(m_fileName, pVal); });
}

HRESULT CEditorAscii::put_FileName(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_fileName = AnsiFromBstr(newVal); });
}

HRESULT CEditorAscii::put_Directory(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_directory = AnsiFromBstr(newVal); });
}

HRESULT CEditorAscii::Edit(ICable* pICable) {
    return QuorvelError::MethodFrame(this, [&] {
        // The folder text and the name joined as they are; the path reaches the file system in
        // UTF-8 with "\" read as a separator.
        const std::string path = sys::NormalizePath(sys::Utf16ToUtf8(sys::FromAnsi(m_directory + m_fileName)));
        sys::AtomicWriteOptions options;
        options.mode = 0666;
        options.asOpenForWriting = true;
        sys::AtomicFileWriter file;
        // A file that cannot be made is refused access; the causes a user can act on (a name
        // too long, a full disk, a read-only file system, a folder in the way...) are said.
        const int opened = file.Open(path, options, sys::AtomicFileWriter::LineEnds::CrLf);
        XCHECK_COND(opened == 0, QuorvelError::FileWriteFailureCode(opened, STG_E_ACCESSDENIED));
        {
            FormatDataResult renderer(pICable, m_separator, &file);
            Render(renderer, SectionOrder::File);
        }
        const int err = file.Commit();
        XCHECK_COND(err == 0, QuorvelError::FileWriteFailureCode(err, STG_E_WRITEFAULT));
    });
}

}  // namespace formatworks
