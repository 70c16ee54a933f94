#include "EditorXml.h"

#include "Classes.h"

namespace formatworks {

HRESULT CreateEditorXml(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditorXml>(outer, riid, ppv);
}

}  // namespace formatworks
