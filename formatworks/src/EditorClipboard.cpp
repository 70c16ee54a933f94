/*
 * Renders a cable into the editor's own text, then gives that finished text to the installed
 * clipboard.
 */
#include "EditorClipboard.h"

#include "Classes.h"
#include "FormatDataResult.h"
#include "errorhandling/MethodFrame.h"
#include "ui/clipboard.h"

namespace formatworks {

HRESULT CreateEditorClipboard(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditorClipboard>(outer, riid, ppv);
}

HRESULT CEditorClipboard::Edit(ICable* pICable) {
    return QuorvelError::MethodFrame(this, [&] {
        {
            // Constructing the renderer clears m_text, so a section that fails in Render leaves
            // only the sections before it there.
            FormatDataResult renderer(pICable, &m_text);
            Render(renderer, SectionOrder::Clipboard);
        }
        const std::shared_ptr<ui::Clipboard> clipboard = ui::InstalledClipboard();
        XCHECK_COND(clipboard != nullptr, E_FAIL);
        XCHECK_COND(clipboard->SetText(m_text), E_FAIL);
    });
}

}  // namespace formatworks
