// The open results document: the one cable the user looks at, the four grid fillers that draw
// it, and the operations on it (new, open, save and export, simulated tests, rename, comment,
// delete). It owns no widget: it drives the views it is attached to and reports its state
// through the shell's document flags (file, modified, generated name).
//
// Positions of fibre tests are 1-based cable positions; the row of a test in a grid is its
// position + 1. A results file may hold two tests with one identifier: rename, comment and
// delete therefore act on a position and refuse (status 1) when the test there does not carry
// the identifier given.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "AppSeams.h"
#include "com/ptr.h"
#include "data/ResultsViews.h"
#include "tallyworks/tallyworks.h"

namespace lossdesk {

class CFillCD;
class CFillLoss;
class CFillOrl;
class CFillPower;
class ResultsShell;

class CAppResults : public IAppResults {
public:
    // A uniform number in [0, 1) (single precision) for the simulated tests.
    using Random = std::function<float()>;
    // The local date and time now, as an OLE date.
    using Clock = std::function<DATE()>;

    explicit CAppResults(ResultsShell& shell);
    ~CAppResults() override;
    CAppResults(const CAppResults&) = delete;
    CAppResults& operator=(const CAppResults&) = delete;

    void Attach(const ResultsPanels& panels) { m_panels = panels; }
    void SetRandom(Random random) { m_random = std::move(random); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    com::ComPtr<ICable> GetCable() const { return m_cable; }
    void ResetFile() override;
    // A results file (".olts", any case) is written with the threshold set applied to the cable
    // (the set shown and judged by); any other extension exports.
    void SaveResults(const QString& path);
    // True when `path` is the file this document last read or wrote and its content on disk is
    // no longer what was read or written then (another window or program saved it since).
    bool ChangedOnDisk(const QString& path) const;
    void UpdateNextFiberCableInfo();
    void LoadResults(const QString& path);
    com::ComPtr<ICableInformation> CableInfo() const;
    com::ComPtr<IJobInformation> JobInfo() const;
    QString ResultsFileName() const;

    void AddBisweepResults(const QString& fiberId);
    void AddCDResults();
    void AddOrlResults(const QString& fiberId);
    void AddPowerResults(const QString& fiberId);
    void AddIlResults(const QString& fiberId);

    // 0 done (or nothing to do), 1 the test at `position` does not carry `oldId`, 2 another
    // test carries `newId` already.
    LONG ChangeFiberID(LONG position, const QString& oldId, const QString& newId);
    LONG ChangeFiberID(const QString& oldId, const QString& newId);
    // 0 deleted, 1 the test at `position` does not carry `fiberId`.
    LONG DeleteResults(LONG position, const QString& fiberId);
    LONG DeleteResults(const QString& fiberId);
    void ChangeFiberComment(LONG position, const QString& fiberId, const QString& comment);
    void ChangeFiberComment(const QString& fiberId, const QString& comment);

    void Init();
    void InitPart2();
    void RefreshGrids();
    QString FormatFiberNumber(const QString& fiberId) const;

    CFillLoss& FillerLoss() const { return *m_fillLoss; }
    CFillOrl& FillerOrl() const { return *m_fillOrl; }
    CFillPower& FillerPower() const { return *m_fillPower; }
    CFillCD& FillerCD() const { return *m_fillCD; }

private:
    enum class Simulated { Bisweep, Orl, Power, Il };
    void AddSimulated(Simulated kind, const QString& fiberId, bool lists);
    com::ComPtr<IFiberTest> TestAt(LONG position, const QString& fiberId) const;
    LONG PositionOf(const QString& fiberId) const;
    LONG NextFiberNumber() const;
    void ApplyCustomTitles();
    // The threshold list and custom titles; applies the current set, or with `opened` (a file
    // just read) and no current set, the file's own.
    void RefreshView(bool opened = false);
    void AfterFailedOpen(const QString& path, bool dataFailure);
    void ForEachTested(const std::function<void(ITestedFiberList&)>& action) const;
    void ForgetFile();

    // The file this document read or last wrote, as it was then: its size and a digest of its
    // bytes, taken through one descriptor; or only that it was larger than a load reads (a
    // results file's limit), when no byte of it is read.
    struct DiskContent {
        QString path;
        qint64 size = -1;
        QByteArray digest;
        bool beyondBound = false;
    };
    static std::optional<DiskContent> ReadDiskContent(const QString& path);

    ResultsShell& m_shell;
    ResultsPanels m_panels;
    std::unique_ptr<CFillLoss> m_fillLoss;
    std::unique_ptr<CFillOrl> m_fillOrl;
    std::unique_ptr<CFillPower> m_fillPower;
    std::unique_ptr<CFillCD> m_fillCD;
    com::ComPtr<ICable> m_cable;
    std::optional<DiskContent> m_onDisk;
    Random m_random;
    Clock m_clock;
};

}  // namespace lossdesk
