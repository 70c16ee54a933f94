// The creation function of each component class of the server (what the class table of the
// module and the in-server creations call). Each is defined beside its class.
#pragma once

#include "com/types.h"
#include "com/unknown.h"

namespace tallyworks {

HRESULT CreateTesselBypass(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateCable(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateCableInformation(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateJobInformation(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateFiberInformation(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateFiberTest(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateThreshold(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateThresholdValues(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateAutoDigit(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace tallyworks
