// Where the exporter and the report dialog get their Formatworks objects: the reader that is
// handed the open cable and the editor of the format wanted, made by class identifier. One
// place, so that tests can put objects of their own (an editor that records its calls) in.
#pragma once

#include "com/ptr.h"
#include "data/ComText.h"
#include "formatworks/formatworks.h"

namespace lossdesk {

class FormatworksObjects {
public:
    virtual ~FormatworksObjects() = default;
    virtual com::ComPtr<IReader> NewReader7740() { return CreateObject<IReader>(CLSID_Reader7740); }
    // EditorAscii, EditorXml or EditorClipboard.
    virtual com::ComPtr<IEditor> NewEditor(const CLSID& clsid) { return CreateObject<IEditor>(clsid); }
};

}  // namespace lossdesk
