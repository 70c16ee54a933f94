// CResultMgr: fills a cable with fixed sample data (information, a threshold set, 20 fibre tests
// with made-up results) and draws an insertion-loss grid in an older, simpler layout than the
// loss filler. Nothing in the program uses it.
#pragma once

#include <functional>

#include "com/ptr.h"
#include "com/types.h"

struct ICable;
namespace ui {
class FlexGrid;
}

namespace lossdesk {

class CResultMgr {
public:
    // A number in [0, 1) and the local time (an OLE date), as the sample data take them.
    using Random = std::function<double()>;
    using Clock = std::function<DATE()>;

    CResultMgr();
    void SetRandom(Random random) { m_random = std::move(random); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    void SetCable(ICable* cable) { m_cable = cable; }
    com::ComPtr<ICable> GetResult() const { return m_cable; }
    void FillCable();
    void FillResults();
    // The loss of every item is asked of the result object by the name "IlAttenuation", a
    // member the results model does not have: the first item with a loss wavelength fails the
    // drawing (switched back on first).
    void FillLossFlexGrid(ui::FlexGrid& grid);

private:
    com::ComPtr<ICable> m_cable;
    Random m_random;
    Clock m_clock;
};

}  // namespace lossdesk
