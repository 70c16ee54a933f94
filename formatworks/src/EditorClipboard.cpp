#include "EditorClipboard.h"

#include "Classes.h"

namespace formatworks {

HRESULT CreateEditorClipboard(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditorClipboard>(outer, riid, ppv);
}

}  // namespace formatworks
