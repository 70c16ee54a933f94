#include "EditorAscii.h"

#include "Classes.h"

namespace formatworks {

HRESULT CreateEditorAscii(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditorAscii>(outer, riid, ppv);
}

}  // namespace formatworks
