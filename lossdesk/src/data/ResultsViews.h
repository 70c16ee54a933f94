// What the results document drives of the views that show it: the results view (its four
// grids, information pages and threshold list), the three next-fibre panels and the three
// tested-fibre lists of the main window. The document calls them directly; none of them
// raises anything back to it.
#pragma once

#include <QString>
#include <QStringList>

#include "com/types.h"

namespace ui {
class FlexGrid;
}

namespace lossdesk {

class CThreshold;

class IResultsView {
public:
    virtual ~IResultsView() = default;
    virtual ui::FlexGrid& GridOrl() = 0;
    virtual ui::FlexGrid& GridLoss() = 0;
    virtual ui::FlexGrid& GridPower() = 0;
    virtual ui::FlexGrid& GridCD() = 0;
    virtual void FillCableInfo() = 0;
    virtual void FillJobInfo() = 0;
    virtual void UpdateCustomFields() = 0;
    // Refills the threshold list and selects the current set (applying it unless suppressed).
    virtual void FillThreshold(bool suppress = false) = 0;
    // Selects `set` (null: "<None>") and applies it; a failure to redraw reaches the caller.
    virtual void ThresholdSelect(CThreshold* set) = 0;
};

class INextFiber {
public:
    virtual ~INextFiber() = default;
    virtual void SetCableName(const QString& name) = 0;
    virtual QString FiberNumber() const = 0;
};

class ITestedFiberList {
public:
    virtual ~ITestedFiberList() = default;
    // Adds a row and sorts the list; the middle argument has no effect.
    virtual void AddTestedFiber(const QString& name, LONG ignored, LONG image) = 0;
    // Adds many rows and sorts once (the order is that of adding them one by one).
    virtual void AddTestedFibers(const QStringList& names, LONG image) = 0;
    virtual void RemoveTestedFiber(LONG position) = 0;
    virtual void ResetList() = 0;
};

// The views a document drives; a missing one is left out.
struct ResultsPanels {
    IResultsView* view = nullptr;
    INextFiber* nextFiberPower = nullptr;
    INextFiber* nextFiberOrl = nullptr;
    INextFiber* nextFiberBisweep = nullptr;
    ITestedFiberList* testedFiberBisweep = nullptr;
    ITestedFiberList* testedFiberOrl = nullptr;
    ITestedFiberList* testedFiberPowerMeter = nullptr;
};

}  // namespace lossdesk
