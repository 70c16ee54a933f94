// Saving Lossdesk's settings profile when it holds 100 KB of content the program does not know
// (hand-made elements of other modules), against writing the same bytes with sys::WriteFileAtomic
// alone, side by side in one run. A save must write the file once: the counters give the bytes
// the process wrote during one save (from /proc/self/io) and the file's size.
//
// Measured as the program does it: the settings changed in the document in memory, the document
// serialised and the file replaced atomically (flushed, renamed), the settings object and its
// profile made once as at start-up.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <memory>
#include <string>

#include "CAppConfig.h"
#include "system/files.h"

namespace {

struct Home {
    Home() {
        char tmpl[] = "/tmp/olts-profile-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
        ::setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
        QDir().mkpath(QString::fromStdString(path + "/config/OLTS"));
        // About 100 KB of another module's settings, which the program keeps.
        std::string foreign;
        for (int i = 0; foreign.size() < 100 * 1024; ++i)
            foreign += "<Setting" + std::to_string(i) + "><Value>" + std::string(40, 'x') +
                       "</Value><SecurityLevelRequired>0</SecurityLevelRequired></Setting" + std::to_string(i) + ">\n";
        std::ofstream(path + "/config/OLTS/Lossdesk.XML")
            << "<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\">\n"
               "!--- This is the profile for the App QMB-7740 settings ---\n<SN4711>\n"
            << foreign << "</SN4711>\n</Component>\n";
        config = std::make_unique<CAppConfig>(CAppConfig::Services{});
        config->InitXML();
        profile = (path + "/config/OLTS/Lossdesk.XML");
    }
    ~Home() {
        config.reset();
        QDir(QString::fromStdString(path)).removeRecursively();
    }
    std::string path, profile;
    std::unique_ptr<CAppConfig> config;
};

Home& TheHome() {
    static Home home;
    return home;
}

long long BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

void BM_SaveConfig(benchmark::State& state) {
    Home& home = TheHome();
    int counter = 0;
    long long written = 0;
    for (auto _ : state) {
        home.config->SetCableCustom1(QString::number(++counter));   // a change, then the save
        const long long before = BytesWritten();
        home.config->SaveConfig(false);
        written = BytesWritten() - before;
    }
    state.counters["bytes_written_per_save"] = static_cast<double>(written);
    state.counters["file_size"] = static_cast<double>(QFileInfo(QString::fromStdString(home.profile)).size());
}

// The baseline: the same file's bytes written by the atomic writer alone.
void BM_WriteFileAtomicSameBytes(benchmark::State& state) {
    Home& home = TheHome();
    std::string bytes;
    sys::ReadFile(home.profile, bytes);
    const std::string target = home.path + "/baseline.xml";
    for (auto _ : state) benchmark::DoNotOptimize(sys::WriteFileAtomic(target, bytes));
    state.counters["file_size"] = static_cast<double>(bytes.size());
}

BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteFileAtomicSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
