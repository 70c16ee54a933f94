// The creation function of each component class of the server (what the class table of the
// module calls). Each is defined beside its class.
#pragma once

#include "com/types.h"
#include "com/unknown.h"

namespace formatworks {

HRESULT CreateReader7716(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateReader7740(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateVuraza640(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateEditor7740(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateEditorClipboard(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateEditorAscii(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateEditor7716(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateEditorXml(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace formatworks
