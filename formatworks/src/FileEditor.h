// What the results-file editor (Editor7740) and the XML editor share: the IEditor members of an
// editor that writes one file, named by Directory followed directly by FileName (no separator
// put between them, nothing trimmed), both kept as wide texts. EditSection means nothing to such
// an editor. Edit is each editor's.
//
// It is a part of its editor, not an object of its own: every member but put_EditSection runs in
// the error library's frame under the editor's object lock.
#pragma once

#include <string>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class CFileEditor : public com::DispatchImpl<IEditor> {
public:
    // FileName after a round trip through the system's ANSI code page; null until a name is set
    // (and after a null one).
    HRESULT get_FileName(BSTR* pVal) override;
    // A copy; a null BSTR stores null.
    HRESULT put_FileName(BSTR newVal) override;
    // E_NOTIMPL, without the lock.
    HRESULT put_EditSection(LONG newVal) override;
    // A copy; a null BSTR stores null.
    HRESULT put_Directory(BSTR newVal) override;

protected:
    // `object` is the editor this part belongs to (its lock guards the names).
    explicit CFileEditor(com::ObjectRoot* object) : m_object(object) {}
    ~CFileEditor() = default;
    CFileEditor(const CFileEditor&) = delete;
    CFileEditor& operator=(const CFileEditor&) = delete;

    // Directory followed directly by FileName, read under the editor's lock.
    std::u16string TargetPath() const;

private:
    com::ObjectRoot* const m_object;
    com::Bstr m_fileName;
    com::Bstr m_directory;
};

}  // namespace formatworks
