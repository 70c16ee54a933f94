// What the two text editors (EditorAscii, EditorClipboard) share: the section bits, the
// language members (kept and returned, read by nothing of the text export), the units, and
// the sections a rendering writes for a section mask, in the order of its output.
//
// Every member runs in the error library's frame under the object's lock. Both editors take
// part in the central event log from their creation to their release.
#pragma once

#include "LanguageUnitUse.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "errorhandling/EventLogHook.h"
#include "formatworks/formatworks.h"

namespace formatworks {

class FormatDataResult;

class CTextEditor : public com::ObjectRoot, public com::DispatchImpl<IEditor>, public CLanguageUnitUse {
public:
    HRESULT FinalConstruct();
    void FinalRelease();

    // IEditor (the rest is each editor's)
    HRESULT put_EditSection(LONG newVal) override;

protected:
    explicit CTextEditor(LONG lengthUnit) : CLanguageUnitUse(this, 1033, lengthUnit) {}

    // The order of the sections in an output.
    enum class SectionOrder {
        File,        // result tables, thresholds, fibre, cable, then job information
        Clipboard,   // the reverse: job information first, result tables last
    };
    // Sets the renderer's units and writes the sections whose bits are set in EditSection
    // (only the five low bits count).
    void Render(FormatDataResult& renderer, SectionOrder order);

private:
    LONG m_editSection = ESECTION_ALL;
    QuorvelError::EventLogUse m_eventLog;
};

}  // namespace formatworks
