/*
 * Turns a bit mask of sections into calls on a FormatDataResult by walking one table forwards or
 * backwards. put_EditSection stores the mask, and Render tests it against each row.
 */
#include "TextEditor.h"

#include <iterator>

#include "FormatDataResult.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks {
namespace {

// The sections in the file's order, each with its bit.
struct SectionWriter {
    LONG bit;
    void (*write)(FormatDataResult&);
};
constexpr SectionWriter kSections[] = {
    {ESECTION_RESULT,
     [](FormatDataResult& r) {
         // One section bit covers four passes, and their order stays the same when the table is
         // walked backwards.
         for (LONG type : {ETYPE_BISWEEP_TEST, ETYPE_ORL_TEST, ETYPE_IL_TEST, ETYPE_POWER_TEST}) r.WriteResults(type);
     }},
    {ESECTION_THRESHOLD, [](FormatDataResult& r) { r.WriteThresholds(); }},
    {ESECTION_FIBER_INFO, [](FormatDataResult& r) { r.WriteFiberInformation(); }},
    {ESECTION_CABLE_INFO, [](FormatDataResult& r) { r.WriteCableInformation(); }},
    {ESECTION_JOB_INFO, [](FormatDataResult& r) { r.WriteJobInformation(); }},
};

}  // namespace

HRESULT CTextEditor::FinalConstruct() {
    XCREATE_LOG(m_eventLog);
    return S_OK;
}

void CTextEditor::FinalRelease() { XRELEASE_LOG(m_eventLog); }

HRESULT CTextEditor::put_EditSection(LONG newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_editSection = newVal; });
}

void CTextEditor::Render(FormatDataResult& renderer, SectionOrder order) {
    // Set before any section, since the writers receive nothing but the renderer.
    renderer.SetUnits(PowerUnit(), LengthUnit());
    const auto write = [&](const SectionWriter& s) {
        // Bits without a row are ignored; a mask of 0 writes no section.
        if (m_editSection & s.bit) s.write(renderer);
    };
    if (order == SectionOrder::File) {
        for (const SectionWriter& s : kSections) write(s);
    } else {
        // With the result and job bits set, job information comes first here and results last.
        for (auto s = std::rbegin(kSections); s != std::rend(kSections); ++s) write(*s);
    }
}

}  // namespace formatworks
