// Cablecart: what a user waits for.
//   - A transfer from the handheld peer over a pseudo-terminal at 115200 bit/s: 10 stored cables
//     of 144 fibres, read as the program reads them (the reader's Read on a worker while the
//     window waits in its local event loop); payload = the bytes the peer sends for the reads
//     (the cables' and the fibres' replies), time = the wall time of the Read calls. Baseline in
//     the same run: the peer streaming the fibres' reply bytes raw to a plain terminal reader.
//     Then the whole run of the Convert button to CSV, with the program's pauses: cables a minute.
//   - The scan of a folder of 500 results files of 144 fibres each (the source list of the main
//     window), against reading the same files with the results-file reader on the calling thread.
//   - 1,000 and 10,000 equal cable IDs made unique.
// The GUI runs on the offscreen platform; the servers are registered in a registry of the
// benchmark's own.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "PeerProcess.h"
#include "app/Automation.h"
#include "app/LocalWait.h"
#include "app/modMain.h"
#include "bench_registry.h"
#include "cables/CableNames.h"
#include "com/runtime.h"
#include "handheld_scenario.h"
#include "raw_stream.h"
#include "registry/registry.h"
#include "registry/serialports.h"
#include "ui/qt_clipboard.h"
#include "widgets/CableListView.h"
#include "widgets/LockableComboBox.h"
#include "widgets/PathBox.h"
#include "windows/frmMain.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// No person at the machine: a message stops the benchmark; pauses are the program's own
// (waits in the local event loop) when `pauses` is set.
class BenchInteraction : public Interaction {
public:
    int Message(QWidget*, const QString& text, int, const QString&) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.toStdString().c_str());
        std::abort();
    }
    OverwriteReply ConfirmOverwrite(QWidget*, const QString&) override { return {OverwriteReply::Yes, false}; }
    void Beep() override { ++beeps; }
    void Pause(int ms) override {
        if (pauses) localwait::Sleep(ms);
    }
    bool pauses = false;
    int beeps = 0;
};

std::string TempFolder() {
    char tmpl[] = "/tmp/cablecart-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return tmpl;
}

// The program's objects and its main window over a folder of its own.
struct Cart {
    explicit Cart(const QString& port) : root(TempFolder()), ask(std::make_shared<BenchInteraction>()) {
        modMain::StartOptions options;
        options.programPath = QString::fromStdString(root + "/bin/cablecart");
        modMain::PlatformValues platform;
        platform.dataFolder = QString::fromStdString(root);
        options.platform = platform;
        options.interaction = ask;
        CComPorts ports;
        CComInfo info;
        info.Init(port);
        ports.Add(info);
        options.ports = ports;
        reg::DeleteTree(reg::Root::CurrentUser, CSettings::kRegistryKey);
        modMain::InitializeApplication(options);
        modMain::g_oSettings->SetDestPath(QString::fromStdString(root));
        modMain::g_oSettings->SetSourcePath(QString::fromStdString(root));
        modMain::g_oSettings->SetComPort(port.mid(3).toInt());
        window = std::make_unique<frmMain>();
        window->show();
    }
    ~Cart() {
        window.reset();
        modMain::TerminateApplication();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void WaitUntil(const std::function<bool()>& done) {
        const auto start = Clock::now();
        while (!done()) {
            if (Since(start) > 120) std::abort();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            com::ServiceApartment();
        }
    }
    std::string root;
    std::shared_ptr<BenchInteraction> ask;
    std::unique_ptr<frmMain> window;
};

constexpr int kCables = 10, kFibres = 144;

std::vector<cartpeer::PeerCable> StoredCables() {
    std::vector<cartpeer::PeerCable> cables;
    for (int c = 0; c < kCables; ++c) {
        cartpeer::PeerCable cable{static_cast<std::uint16_t>(100 + c), "CABLE-" + std::to_string(c), {}};
        for (int f = 0; f < kFibres; ++f) {
            char id[16];
            std::snprintf(id, sizeof id, "F%03d", f + 1);
            cable.fibres.push_back({id});
        }
        cables.push_back(cable);
    }
    return cables;
}

void BM_TransferFromTheHandheld(benchmark::State& state) {
    const auto cables = StoredCables();
    const cartpeer::Bytes fibreReply = cartpeer::FibreReply(cables[0].key, cables[0].fibres[0]);
    const int totalFibres = kCables * kFibres;
    // The size of each reply frame the peer sends (the payload and 8 bytes of frame), by query.
    std::map<std::string, std::size_t> replyBytes;
    for (const auto& [match, reply] : cartpeer::Replies(cables)) replyBytes[cartpeer::Hex(match)] = reply.size() + 8;
    // The scenario is large: the peer reads it from a file.
    const std::string scenarioFile = TempFolder() + "/scenario.json";
    std::ofstream(scenarioFile) << cartpeer::Scenario(cables, 115200, {cartpeer::RawRule({0x01, 0x02}, fibreReply, totalFibres)});
    peer::PeerProcess handheld("@" + scenarioFile);
    const unsigned port = 251;
    if (reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port),
                         handheld.SlavePath()) != reg::Ok)
        std::abort();
    const double rawSeconds =
        rawstream::RawStreamSeconds(handheld.SlavePath(), 115200, static_cast<std::size_t>(totalFibres) * fibreReply.size());

    Cart cart(QStringLiteral("COM%1").arg(port));
    frmMain& w = *cart.window;
    w.cmdConnect_Click();
    cart.WaitUntil([&] { return !w.IsConnecting(); });
    if (w.lvCables->topLevelItemCount() != kCables) std::abort();

    double readSeconds = 0, runSeconds = 0, payload = 0, records = 0;
    for (auto _ : state) {
        const std::size_t eventsBefore = handheld.Events().size();
        // The reads, as the transfer loop makes them.
        com::ComPtr<IReader> reader;
        if (FAILED(w.GetReader().As(reader))) std::abort();
        readSeconds = 0;
        for (const QString& key : {QStringLiteral("Key0"), QStringLiteral("Key1"), QStringLiteral("Key2"),
                                   QStringLiteral("Key3"), QStringLiteral("Key4"), QStringLiteral("Key5"),
                                   QStringLiteral("Key6"), QStringLiteral("Key7"), QStringLiteral("Key8"),
                                   QStringLiteral("Key9")}) {
            automation::PutText(reader.Get(), u"FileName", QString::number(w.Cables()->Find(key)->CableKey));
            com::ComPtr<ICable> cable;
            const auto start = Clock::now();
            localwait::Run([&] { CheckCall(reader->Read(&cable)); });
            readSeconds += Since(start);
            LONG count = 0;
            cable->get_Count(&count);
            if (count != kFibres) std::abort();
        }
        // What the peer sent for the reads: a reply frame to each query it received meanwhile.
        const std::vector<std::string> events = handheld.Events();
        payload = records = 0;
        for (std::size_t e = eventsBefore; e < events.size(); ++e) {
            if (!peer::PeerProcess::IsEvent(events[e], "frame") || peer::PeerProcess::Field(events[e], "kind") != "2")
                continue;
            const auto it = replyBytes.find(peer::PeerProcess::Field(events[e], "payload"));
            if (it == replyBytes.end()) continue;
            payload += static_cast<double>(it->second);
            records += static_cast<double>(it->second - 8);
        }
        // The whole run of the Convert button to CSV, with the program's pauses.
        w.cboDestType->setCurrentIndex(1);
        w.cboDestType_Click();
        cart.ask->pauses = true;
        const auto start = Clock::now();
        w.RunConversion();
        runSeconds = Since(start);
        cart.ask->pauses = false;
        if (w.CountCheckedItems() != 0) std::abort();
    }
    state.counters["read_s"] = readSeconds;
    state.counters["payload_B"] = payload;
    state.counters["records_of_payload"] = records / payload;
    state.counters["payload_Bps"] = payload / readSeconds;
    state.counters["of_line"] = payload / readSeconds / 11520.0;
    const double rawRate = rawSeconds > 0 ? static_cast<double>(totalFibres) * fibreReply.size() / rawSeconds : 0;
    state.counters["raw_Bps"] = rawRate;
    state.counters["raw_of_line"] = rawRate / 11520.0;
    state.counters["of_raw"] = rawRate > 0 ? payload / readSeconds / rawRate : 0;
    state.counters["run_s"] = runSeconds;
    state.counters["cables_per_min"] = kCables * 60.0 / runSeconds;
    w.DisconnectHandheld();
    std::filesystem::remove_all(std::filesystem::path(scenarioFile).parent_path());
}
BENCHMARK(BM_TransferFromTheHandheld)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A results file of a cable of 144 fibre tests with one insertion-loss result each.
void WriteResultsFile(const std::string& path) {
    com::ComPtr<ICable> cable;
    if (FAILED(com::CreateInstance(CLSID_Cable, cable.ReleaseAndGetAddressOf()))) std::abort();
    com::ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    info->put_CableId(com::Bstr(u"NORTH-01"));
    for (int f = 0; f < kFibres; ++f) {
        com::ComPtr<IFiberTest> fibre;
        cable->NewFiberTest(&fibre);
        fibre->put_Type(3);
        com::ComPtr<IResult> result;
        fibre.As(result);
        LONG key = 0;
        result->CreateNewResult(&key);
        result->put_DisplayWavelength(key, 1.55e-6);
        result->SetInsertionLossResult(key, 1e-3, 2e-3, 1e-9, 1e-2, 0x0203, VARIANT_TRUE, VARIANT_TRUE);
    }
    com::ComPtr<ITesselBypass> bypass;
    com::CreateInstance(CLSID_TesselBypass, bypass.ReleaseAndGetAddressOf());
    if (FAILED(bypass->WriteData(com::Bstr::FromUtf8(path), com::Bstr(u"OLTS7740"), cable.Get(), VARIANT_TRUE)))
        std::abort();
}

void BM_ScanAFolder(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    Cart cart(QStringLiteral("COM1"));
    const QString folder = QString::fromStdString(cart.root) + "/results";
    QDir().mkpath(folder);
    WriteResultsFile((folder + "/f0000.olts").toStdString());
    for (int i = 1; i < files; ++i) QFile::copy(folder + "/f0000.olts", folder + QString::asprintf("/f%04d.olts", i));
    frmMain& w = *cart.window;
    w.txtSourceFolder->SetText(folder);
    double scan = 0, plain = 0;
    for (auto _ : state) {
        // The baseline: the same files read on the calling thread by one reader, nothing else.
        com::ComPtr<IReader> reader;
        if (FAILED(com::CreateInstance(CLSID_Reader7740, reader.ReleaseAndGetAddressOf()))) std::abort();
        auto start = Clock::now();
        for (int i = 0; i < files; ++i) {
            reader->put_FileName(com::Bstr::FromUtf8((folder + QString::asprintf("/f%04d.olts", i)).toStdString()));
            com::ComPtr<ICable> cable;
            if (FAILED(reader->Read(&cable))) std::abort();
        }
        plain = Since(start);
        // The main window's scan of the folder.
        start = Clock::now();
        w.cboSourceType->setCurrentIndex(w.cboSourceType->findData(frmMain::kSourceOlts));
        w.cboSourceType_Click();
        scan = Since(start);
        if (w.lvCables->topLevelItemCount() != files) std::abort();
    }
    state.counters["scan_s"] = scan;
    state.counters["plain_s"] = plain;
    state.counters["scan_ms_per_file"] = scan * 1e3 / files;
    state.counters["scan_of_plain"] = scan / plain;
}
BENCHMARK(BM_ScanAFolder)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EqualIdsMadeUnique(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CableNames names;
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(names.MakeUnique(QStringLiteral("NORTH-01")));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EqualIdsMadeUnique)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string home = TempFolder();
    for (const char* sub : {"config", "data", "state"}) std::filesystem::create_directory(home + "/" + sub);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    benchregistry::Ensure({EVENTLOG_SERVER_PATH, REGISTRYFILE_SERVER_PATH, TALLYWORKS_SERVER_PATH,
                           FORMATWORKS_SERVER_PATH, UNITCONVERTER_SERVER_PATH, TRANSLATOR_SERVER_PATH,
                           LINKS_SERVER_PATH, PROBEDRIVE_SERVER_PATH});
    CoUninitialize();   // the GUI thread is a single-threaded apartment
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 0;
    {
        QApplication app(argc, argv);
        ui::InstallQtApartmentWake();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        com::SetApartmentWakeHook(nullptr);
    }
    CoUninitialize();
    std::filesystem::remove_all(home);
    return result;
}
