/*
 * Stores the two parts of a target path under the owning editor's lock and joins them for its
 * Edit.
 */
#include "FileEditor.h"

#include "errorhandling/MethodFrame.h"
#include "errorhandling/TextUtils.h"

namespace formatworks {

HRESULT CFileEditor::get_FileName(BSTR* pVal) {
    return QuorvelError::MethodFrame(m_object, [&] { XCHECK_HR(QuorvelError::GetAnsiText(m_fileName, pVal)); });
}

HRESULT CFileEditor::put_FileName(BSTR newVal) {
    return QuorvelError::MethodFrame(m_object, [&] { m_fileName = com::Bstr::Copy(newVal); });
}

HRESULT CFileEditor::put_EditSection(LONG) { return E_NOTIMPL; }

HRESULT CFileEditor::put_Directory(BSTR newVal) {
    return QuorvelError::MethodFrame(m_object, [&] { m_directory = com::Bstr::Copy(newVal); });
}

// Takes no lock, so call it inside the editor's MethodFrame. "C:\out" and "a.xml" give
// "C:\outa.xml".
std::u16string CFileEditor::TargetPath() const {
    std::u16string path(m_directory.View());
    path += m_fileName.View();
    return path;
}

}  // namespace formatworks
