/*
 * Makes each component as an in-process server, without aggregation, through the runtime.
 */
#include "app/Components.h"

#include "com/runtime.h"

HRESULT RuntimeComponents::Create(const CLSID& clsid, const IID& iid, void** object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}
