// Opening a results file in Lossdesk's results view, against reading the same file with
// TesselBypass and showing the loss grid's final texts in a plain QTableView over a flat model,
// side by side; then the one-row paths (add, rename, delete one test) and a threshold switch at
// the largest size, and the longest gap between two turns of the event loop during an open.
//
// Cables of N fibre tests, 8 records each (4 wavelengths, both directions, group delays), written
// by Tallyworks; the results view lives on Qt's offscreen platform, on a single-threaded
// apartment as in the program.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QTableView>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "bench_cable.h"
#include "loop_gaps.h"
#include "data/CAppResults.h"
#include "data/CAppThreshold.h"
#include "data/ComText.h"
#include "fake_shell.h"
#include "ui/flex_grid_view.h"
#include "ui/qt_clipboard.h"
#include "views/ucOLTSResults.h"

namespace {

std::string g_folder;

std::string CableFile(int fibres) {
    static std::map<int, std::string> files;
    auto& path = files[fibres];
    if (path.empty()) {
        path = g_folder + "/cable-" + std::to_string(fibres) + ".olts";
        const auto cable = benchcable::BuildCable(fibres);
        benchcable::Save(cable.Get(), path);
    }
    return path;
}

// The results view with its document, as the program holds them.
struct Program {
    Program() {
        shell.Thresholds().Init(QString::fromStdString(g_folder + "/config"), QStringLiteral("\\*.threshold"),
                                QStringLiteral("<FileDefault>"));
        document = std::make_unique<lossdesk::CAppResults>(shell);
        shell.Thresholds().SetDocumentCable([this] { return document->GetCable(); });
        view = new ucOLTSResults(shell, *document, &window);
        lossdesk::ResultsPanels panels;
        panels.view = view;
        document->Attach(panels);
        window.resize(1000, 700);
        view->resize(1000, 700);
        window.show();
    }
    ~Program() { shell.Thresholds().SetDocumentCable({}); }
    void PaintLossGrid() { view->GridView(ucOLTSResults::OptLoss)->grab(); }

    lossdesktest::FakeShell shell;
    std::unique_ptr<lossdesk::CAppResults> document;
    QWidget window;
    ucOLTSResults* view = nullptr;
};

// A table of texts, nothing else.
class FlatModel : public QAbstractTableModel {
public:
    void Set(int rows, int cols, std::vector<QString> texts) {
        beginResetModel();
        m_rows = rows, m_cols = cols, m_texts = std::move(texts);
        endResetModel();
    }
    int rowCount(const QModelIndex& = {}) const override { return m_rows; }
    int columnCount(const QModelIndex& = {}) const override { return m_cols; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return m_texts[static_cast<std::size_t>(index.row() * m_cols + index.column())];
    }

private:
    int m_rows = 0, m_cols = 0;
    std::vector<QString> m_texts;
};

void BM_OpenAndFill(benchmark::State& state) {
    const QString path = QString::fromStdString(CableFile(static_cast<int>(state.range(0))));
    Program program;
    for (auto _ : state) {
        program.document->LoadResults(path);
        program.PaintLossGrid();
    }
    state.SetComplexityN(state.range(0));
    state.counters["fibres/s"] = benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadAndPlainTable(benchmark::State& state) {
    const QString path = QString::fromStdString(CableFile(static_cast<int>(state.range(0))));
    // The loss grid's final texts, taken once from the program's own open.
    std::vector<QString> texts;
    int rows = 0, cols = 0;
    {
        Program program;
        program.document->LoadResults(path);
        const ui::FlexGrid& grid = program.view->GridLoss();
        rows = grid.Rows(), cols = grid.Cols();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) texts.push_back(grid.TextMatrix(r, c));
    }
    QTableView table;
    FlatModel model;
    table.setModel(&model);
    table.resize(1000, 600);
    table.show();
    for (auto _ : state) {
        com::ComPtr<ICable> cable = lossdesk::CreateObject<ICable>(CLSID_Cable);
        auto bypass = lossdesk::CreateObject<ITesselBypass>(CLSID_TesselBypass);
        lossdesk::Check(bypass->ReadData(lossdesk::ToBstr(path).Get(), com::Bstr(u"OLTS7740").Get(), cable.Get(), VARIANT_TRUE));
        bypass = nullptr;
        model.Set(rows, cols, texts);
        table.grab();
    }
    state.SetComplexityN(state.range(0));
}

// The one-row paths at the largest size.
struct Loaded {
    Loaded() { program.document->LoadResults(QString::fromStdString(CableFile(3456))); }
    Program program;
};

void BM_AddOneTest(benchmark::State& state) {
    Loaded loaded;
    auto& document = *loaded.program.document;
    // "Fibre 1000" is taken: the new test is "Fibre 1000     (001)", a row between others.
    const QString added = QStringLiteral("Fibre 1000").leftJustified(15, QLatin1Char(' ')) + QStringLiteral("(001)");
    for (auto _ : state) {
        document.AddBisweepResults(QStringLiteral("Fibre 1000"));
        state.PauseTiming();
        document.DeleteResults(added);
        state.ResumeTiming();
    }
}

void BM_RenameOneTest(benchmark::State& state) {
    Loaded loaded;
    auto& document = *loaded.program.document;
    bool renamed = false;
    for (auto _ : state) {
        // Fibre 100 moves behind every other test and back.
        if (!renamed)
            document.ChangeFiberID(QStringLiteral("Fibre 100"), QStringLiteral("Zz 100"));
        else
            document.ChangeFiberID(QStringLiteral("Zz 100"), QStringLiteral("Fibre 100"));
        renamed = !renamed;
    }
}

void BM_DeleteOneTest(benchmark::State& state) {
    Loaded loaded;
    auto& document = *loaded.program.document;
    for (auto _ : state) {
        document.DeleteResults(QStringLiteral("Fibre 1000"));
        state.PauseTiming();
        document.AddBisweepResults(QStringLiteral("Fibre 1000"));
        state.ResumeTiming();
    }
}

void BM_ThresholdSwitch(benchmark::State& state) {
    Loaded loaded;
    auto& program = loaded.program;
    QComboBox* combo = program.view->ComboThreshold();
    int entry = 0;
    for (auto _ : state) {
        entry = entry == 0 ? 1 : 0;   // "<None>" and the file's set, in turn
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
    }
}

void BM_LongestLoopGapDuringOpen(benchmark::State& state) {
    const QString path = QString::fromStdString(CableFile(static_cast<int>(state.range(0))));
    Program program;
    double longest = 0;
    for (auto _ : state) {
        benchloop::LoopGaps gaps;
        program.document->LoadResults(path);
        QCoreApplication::processEvents();
        longest = std::max(longest, gaps.LongestMs());
    }
    state.counters["longest_gap_ms"] = longest;
}

}  // namespace

BENCHMARK(BM_OpenAndFill)->Arg(864)->Arg(1728)->Arg(3456)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadAndPlainTable)->Arg(864)->Arg(1728)->Arg(3456)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_AddOneTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameOneTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteOneTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestLoopGapDuringOpen)->Arg(3456)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    char pattern[] = "/tmp/olts-lossdesk-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_folder = pattern;
    for (const char* sub : {"config", "data", "state", "runtime"}) std::filesystem::create_directory(g_folder + "/" + sub);
    std::filesystem::permissions(g_folder + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_folder + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (g_folder + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (g_folder + "/runtime").c_str(), 1);
    ::setenv("OLTS_REGISTRY_DIR", OLTS_BUILD_REGISTRY, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 0;
    {
        QApplication app(argc, argv);
        ui::InstallQtApartmentWake();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return result;
}
