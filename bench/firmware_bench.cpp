// The firmware upload of the instrument driver:
// - the check of a 10 MB firmware file (Intel HEX records that objcopy made from random bytes,
//   and a trailer from make_firmware.py), read warm from the page cache: a fresh FirmwareFile
//   reads it and CheckFirmwareImage checks it, as the upload thread does before it sends
//   anything; against a plain read of the same file into a fresh buffer in the same run;
// - the upload of a 1 MB firmware file through the driver (UploadEmbedded to UploadHexCompleted)
//   over the serial link to the handheld peer, which takes what it receives at 115200 bit/s;
//   against the line's 11,520 bytes a second.
//
//   build/release/bin/firmware_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FirmwareFile.h"
#include "PeerProcess.h"
#include "own_registry.h"
#include "com/com.h"
#include "links/links.h"
#include "probedrive/probedrive.h"
#include "registry/registry.h"
#include "registry/serialports.h"
#include "system/process.h"
#include "system/sync.h"

namespace {

int Run(const std::string& program, const std::vector<std::string>& args) {
    int error = 0, code = -1;
    const pid_t pid = sys::StartProcess(program, args, error);
    if (pid <= 0 || !sys::WaitProcess(pid, 120000, code)) return -1;
    return code;
}

// The benchmark's folder (files, registry), removed at the end.
const std::string& Folder() {
    static const struct Made {
        Made() {
            char tmpl[] = "/tmp/olts-firmware-bench-XXXXXX";
            const char* dir = ::mkdtemp(tmpl);
            if (!dir) std::abort();
            path = dir;
        }
        ~Made() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    } folder;
    return folder.path;
}

// A firmware file of about `bytes` bytes: objcopy's records of random bytes (2.8 characters of
// text a byte) and a trailer.
std::string MakeFirmware(const std::string& name, std::size_t bytes) {
    const std::string bin = Folder() + "/" + name + ".bin", hex = bin + ".hex", out = Folder() + "/" + name;
    std::mt19937 random(7740);
    std::string data(bytes * 100 / 281, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    std::ofstream(bin, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    if (Run(OBJCOPY_PATH, {"-I", "binary", "-O", "ihex", bin, hex}) != 0) std::abort();
    if (Run(OLTS_PYTHON3, {"-B", MAKE_FIRMWARE_PATH, hex, out, "V=HLTv0.4.0.0", "N=HH-0042", "O=1F", "sum"}) != 0)
        std::abort();
    return out;
}

std::size_t SizeOf(const std::string& path) { return static_cast<std::size_t>(std::filesystem::file_size(path)); }

const std::string& TenMegabytes() {
    static const std::string path = MakeFirmware("ten.fw", 10'000'000);
    return path;
}

// The baseline: the file read whole into a fresh buffer, and nothing else.
void BM_ReadFirmwareFile(benchmark::State& state) {
    const std::string& path = TenMegabytes();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ::fstat(fd, &st);
        auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(st.st_size)) {
            const ssize_t n = ::read(fd, buffer.get() + got, static_cast<std::size_t>(st.st_size) - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        if (got != SizeOf(path)) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SizeOf(path)));
}
BENCHMARK(BM_ReadFirmwareFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the upload thread does before it sends: the file read and checked whole.
void BM_ReadAndCheckFirmwareFile(benchmark::State& state) {
    const std::string& path = TenMegabytes();
    for (auto _ : state) {
        probedrive::FirmwareFile file;
        probedrive::FirmwareTrailer trailer;
        if (file.LoadFirmwareImage(path) != S_OK || probedrive::CheckFirmwareImage(file.Image(), trailer) != S_OK)
            state.SkipWithError("the file did not pass");
        benchmark::DoNotOptimize(trailer.V.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SizeOf(path)));
}
BENCHMARK(BM_ReadAndCheckFirmwareFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check alone, of the text already in memory.
void BM_CheckFirmwareText(benchmark::State& state) {
    const std::string& path = TenMegabytes();
    probedrive::FirmwareFile file;
    if (file.LoadFirmwareImage(path) != S_OK) std::abort();
    for (auto _ : state) {
        probedrive::FirmwareTrailer trailer;
        if (probedrive::CheckFirmwareImage(file.Image(), trailer) != S_OK) state.SkipWithError("the file did not pass");
        benchmark::DoNotOptimize(trailer.V.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SizeOf(path)));
}
BENCHMARK(BM_CheckFirmwareText)->Unit(benchmark::kMillisecond)->UseRealTime();

// A registry of the benchmark's own, with the link and driver servers registered in it.
void EnsureRegistry() {
    static const bool done = [] {
        std::filesystem::create_directories(Folder() + "/registry");
        return peer::RegisterServersIn(Folder() + "/registry", REGSVR_PATH, {LINKS_SERVER_PATH, PROBEDRIVE_SERVER_PATH})
            .empty();
    }();
    if (!done) std::abort();
}

// The handheld's answers to a connection (rate 115200, version, serial number, no current
// generators), its upload kept and taken at the line speed.
std::string Scenario(const std::string& saved) {
    return R"({"baud": 115200, "pace_received": true, "upload": {"save": ")" + saved +
           R"(", "version": "HLTv0.4.0.0"}, "replies": [)"
           R"({"match": "d8", "reply": "00c20100"}, {"match": "3a", "reply": "484c5476302e332e302e3000"},)"
           R"({"match": "dd", "reply": "48482d3030343200"}, {"match": "fffb7d0400", "reply": "04000000"},)"
           R"({"match": "fffb7d2000", "reply": "20000000"}]})";
}

void BM_UploadFirmwareOverTheLine(benchmark::State& state) {
    EnsureRegistry();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::string path = MakeFirmware("one.fw", 1'000'000);
    const std::string saved = Folder() + "/received";
    peer::PeerProcess handheld(Scenario(saved));
    const unsigned port = 232;
    reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port), handheld.SlavePath());

    double seconds = 0;
    for (auto _ : state) {
        com::ComPtr<IProbedrive> driver;
        if (FAILED(com::CreateInstance(CLSID_Probedrive, &driver))) std::abort();
        sys::Event completed(sys::Event::Mode::Manual);
        LONG result = E_PENDING;
        auto sink = com::EventSink::Create(DIID__IProbedriveEvents, /*freeThreaded=*/true);
        sink->On(DISPID_UploadHexCompleted, [&](DISPPARAMS& p) {
            result = p.rgvarg[0].lVal;
            completed.Set();
            return S_OK;
        });
        DWORD cookie = 0;
        com::ConnectSink(driver.Get(), sink.Get(), DIID__IProbedriveEvents, &cookie);
        if (FAILED(driver->Initialize(com::Bstr::FromUtf8("RS232:COM" + std::to_string(port) + ",115200,Sync"))))
            std::abort();
        com::ComPtr<IProbedriveRS> rs;
        driver.As(rs);
        const auto start = std::chrono::steady_clock::now();
        if (rs->UploadEmbedded(com::Bstr::FromUtf8(path)) != S_OK) std::abort();
        completed.Wait();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != S_OK) state.SkipWithError("the upload failed");
        state.PauseTiming();
        com::DisconnectSink(driver.Get(), DIID__IProbedriveEvents, cookie);
        rs = nullptr;
        driver = nullptr;
        state.ResumeTiming();
    }
    std::ifstream a(path, std::ios::binary), b(saved, std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(a), {}) != std::string(std::istreambuf_iterator<char>(b), {}))
        state.SkipWithError("the handheld did not receive the file byte for byte");
    const double rate = static_cast<double>(SizeOf(path)) * static_cast<double>(state.iterations()) / seconds;
    state.counters["image_Bps"] = rate;
    state.counters["of_line"] = rate / 11520.0;
    state.counters["image_bytes"] = static_cast<double>(SizeOf(path));
    CoUninitialize();
}
BENCHMARK(BM_UploadFirmwareOverTheLine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
