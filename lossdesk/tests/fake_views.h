// Views of the document for tests that look at the document alone: four grids, counters of
// what the document asked of the view, and next-fibre panels and tested-fibre lists that keep
// plain values.
#pragma once

#include <QStringList>

#include <algorithm>
#include <map>
#include <string>

#include "data/CAppResults.h"
#include "data/CAppThreshold.h"
#include "data/ComText.h"
#include "data/ResultsViews.h"
#include "tallyworks/tallyworks.h"
#include "ui/flex_grid.h"

namespace lossdesktest {

class FakeView : public lossdesk::IResultsView {
public:
    FakeView(lossdesk::CAppResults& document, lossdesk::CAppThreshold& sets) : m_document(document), m_sets(sets) {}
    ui::FlexGrid& GridOrl() override { return orl; }
    ui::FlexGrid& GridLoss() override { return loss; }
    ui::FlexGrid& GridPower() override { return power; }
    ui::FlexGrid& GridCD() override { return cd; }
    void FillCableInfo() override { ++calls["FillCableInfo"]; }
    void FillJobInfo() override { ++calls["FillJobInfo"]; }
    void UpdateCustomFields() override { ++calls["UpdateCustomFields"]; }
    void FillThreshold(bool) override { ++calls["FillThreshold"]; }
    // Applies the set as the results view does: the document's threshold cleared, the set made
    // current, the grids drawn again.
    void ThresholdSelect(lossdesk::CThreshold* set) override {
        ++calls["ThresholdSelect"];
        com::ComPtr<IThreshold> threshold;
        lossdesk::Check(m_document.GetCable()->get_Threshold(&threshold));
        lossdesk::Check(threshold->Clear());
        m_sets.SetCurrent(set);
        m_document.RefreshGrids();
        m_document.UpdateNextFiberCableInfo();
    }

    ui::FlexGrid loss, orl, power, cd;
    std::map<std::string, int> calls;

private:
    lossdesk::CAppResults& m_document;
    lossdesk::CAppThreshold& m_sets;
};

class FakeNextFiber : public lossdesk::INextFiber {
public:
    void SetCableName(const QString& name) override { cableName = name; }
    QString FiberNumber() const override { return number; }
    QString cableName;
    QString number = QStringLiteral("001");
};

class FakeTestedList : public lossdesk::ITestedFiberList {
public:
    void AddTestedFiber(const QString& name, LONG, LONG) override {
        names.append(name);
        std::sort(names.begin(), names.end());
    }
    void AddTestedFibers(const QStringList& more, LONG) override {
        names.append(more);
        std::sort(names.begin(), names.end());
    }
    void RemoveTestedFiber(LONG position) override { names.removeAt(position - 1); }
    void ResetList() override { names.clear(); }
    QStringList names;
};

// A document attached to fake views, with a seeded generator and a fixed clock.
struct DocumentRig {
    explicit DocumentRig(lossdesk::ResultsShell& shell, lossdesk::CAppThreshold& sets)
        : document(shell), view(document, sets) {
        lossdesk::ResultsPanels panels;
        panels.view = &view;
        panels.nextFiberPower = &nextPower;
        panels.nextFiberOrl = &nextOrl;
        panels.nextFiberBisweep = &nextBisweep;
        panels.testedFiberBisweep = &testedBisweep;
        panels.testedFiberOrl = &testedOrl;
        panels.testedFiberPowerMeter = &testedPower;
        document.Attach(panels);
        document.SetClock([] { return 46000.5; });
    }
    lossdesk::CAppResults document;
    FakeView view;
    FakeNextFiber nextPower, nextOrl, nextBisweep;
    FakeTestedList testedBisweep, testedOrl, testedPower;
};

}  // namespace lossdesktest
