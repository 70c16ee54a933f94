// The instrument driver's measurements over the serial link, the handheld peer pacing a
// pseudo-terminal at 115200 bit/s, the driver's pauses passing at once:
// - the power acquisition (sequence 4) for 2,000 readings delivered as PowerMeterValue events to
//   a free-threaded sink and, in the same run, to a sink on a single-threaded apartment whose
//   thread services its queue (it waits in the runtime's wait, which runs the queued calls);
// - 100,000 values of the Bisweep debug buffer read through SaveBisweepDebugDatas (slices of 150
//   values), against the line's rate; beside it, the time the text file of those values takes
//   (formatting and the atomic write), as a share of the transfer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "BisweepDebugFile.h"
#include "PeerProcess.h"
#include "own_registry.h"
#include "Probedrive.h"
#include "com/com.h"
#include "registry/registry.h"
#include "registry/serialports.h"
#include "system/sync.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A registry of the benchmark's own, with the link and driver servers registered in it.
void EnsureRegistry() {
    static const bool done =
        peer::RegisterServersIn(peer::MakeTempFolder("olts-bench"), REGSVR_PATH,
                                {LINKS_SERVER_PATH, PROBEDRIVE_SERVER_PATH}).empty();
    if (!done) std::abort();
}

std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto v : bytes) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

void Put(Bytes& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string Rule(const std::string& match, const Bytes& reply, const std::string& extra = {}) {
    std::string r = "{\"match\": \"" + match + "\", \"reply\": \"" + Hex(reply) + "\"";
    if (!extra.empty()) r += ", " + extra;
    return r + "}";
}

constexpr int kReadings = 2000;
constexpr std::uint32_t kDebugValues = 100000;
constexpr std::uint32_t kBufferValues = 150;

// The handheld: the connection, a power reading, the debug buffer.
std::string Scenario() {
    Bytes rate, version{'H', 'L', 'T', 'v', '0', '.', '3', '.', '0', '.', '0', 0}, serial{'H', 'H', 0};
    Put(rate, 115200, 4);
    Bytes power;
    Put(power, 0x0002, 2);
    float value = 1e-4f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put(power, bits, 4);
    Bytes buffer;
    for (std::uint32_t v = 0; v < kBufferValues; ++v) Put(buffer, 4000000000u - v * 7919u, 4);
    std::vector<std::string> rules = {
        Rule("d8", rate), Rule("3a", version), Rule("dd", serial),
        Rule("fffb7d0400", {0x04, 0x00, 0x00, 0x00}), Rule("fffb7d2000", {0x20, 0x00, 0x00, 0x00}),
        Rule("960200", power),
        "{\"match\": \"ffff85\", \"prefix\": true, \"u32_slice\": \"" + Hex(buffer) + "\"}",
    };
    std::ostringstream s;
    s << "{\"baud\": 115200, \"replies\": [";
    for (std::size_t i = 0; i < rules.size(); ++i) s << (i ? ", " : "") << rules[i];
    s << "]}";
    return s.str();
}

// A driver object of this process (so that its pauses pass at once), connected over the port.
struct Driver {
    explicit Driver(unsigned port) {
        com::ComObject<probedrive::Probedrive>* p = nullptr;
        com::ComObject<probedrive::Probedrive>::CreateInstance(&p);
        object = p;
        face = com::ComPtr<IProbedrive>(static_cast<IProbedrive*>(p));
        object->Context().Services().pause = [](std::uint32_t, sys::Event& cancel) { return !cancel.IsSet(); };
        const std::string text = "RS232:COM" + std::to_string(port) + ",115200,Sync";
        face->Initialize(com::Bstr::FromUtf8(text));
    }
    probedrive::Probedrive* object;
    com::ComPtr<IProbedrive> face;
};

struct Handheld {
    Handheld() : peer(Scenario()) {
        reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port), peer.SlavePath());
    }
    peer::PeerProcess peer;
    const unsigned port = 232;
};

// Readings per second of the power acquisition, delivered to a sink of the given kind on a new
// thread of that apartment.
double ReadingsPerSecond(unsigned port, bool apartment) {
    double rate = 0;
    std::thread client([&] {
        CoInitializeEx(nullptr, apartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
        {
            Driver driver(port);
            std::atomic<int> received{0};
            sys::Event done(sys::Event::Mode::Manual);
            auto sink = com::EventSink::Create(DIID__IProbedriveEvents, /*freeThreaded=*/!apartment);
            sink->On(DISPID_PowerMeterValue, [&](DISPPARAMS& p) {
                benchmark::DoNotOptimize(p.rgvarg[0].dblVal);
                if (++received == kReadings) done.Set();
                return S_OK;
            });
            DWORD cookie = 0;
            com::ConnectSink(driver.face.Get(), sink.Get(), DIID__IProbedriveEvents, &cookie);
            const auto start = std::chrono::steady_clock::now();
            driver.face->put_ModuleRunningMode(PowerMeter);
            done.Wait();   // an apartment thread runs the deliveries queued to it meanwhile
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            driver.face->put_ModuleRunningMode(SleepMode);
            rate = kReadings / seconds;
            com::DisconnectSink(driver.face.Get(), DIID__IProbedriveEvents, cookie);
        }
        CoUninitialize();
    });
    client.join();
    return rate;
}

void BM_PowerAcquisitionEvents(benchmark::State& state) {
    EnsureRegistry();
    Handheld handheld;
    double freeThreaded = 0, apartment = 0;
    for (auto _ : state) {
        freeThreaded = ReadingsPerSecond(handheld.port, false);
        apartment = ReadingsPerSecond(handheld.port, true);
    }
    state.counters["free_per_s"] = freeThreaded;
    state.counters["sta_per_s"] = apartment;
    state.counters["sta_of_free"] = freeThreaded > 0 ? apartment / freeThreaded : 0;
}
BENCHMARK(BM_PowerAcquisitionEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SaveBisweepDebugDatas(benchmark::State& state) {
    EnsureRegistry();
    Handheld handheld;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    char dir[] = "/tmp/olts-bench-debug-XXXXXX";
    const std::string folder = ::mkdtemp(dir);
    const std::string path = folder + "/debug.txt";
    double transfer = 0, writing = 0;
    for (auto _ : state) {
        Driver driver(handheld.port);
        com::ComPtr<IEngineering> engineering;
        driver.face.As(engineering);
        const auto start = std::chrono::steady_clock::now();
        if (FAILED(engineering->SaveBisweepDebugDatas(kDebugValues, 8, com::Bstr::FromUtf8(path))))
            state.SkipWithError("the debug buffer could not be saved");
        transfer += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The file's share: the same values formatted and written as the member does it.
        state.PauseTiming();
        Bytes slice;
        for (std::uint32_t v = 0; v < kBufferValues; ++v) Put(slice, 4000000000u - v * 7919u, 4);
        const auto fileStart = std::chrono::steady_clock::now();
        probedrive::BisweepDebugText text(8);
        for (std::uint32_t done = 0; done < kDebugValues; done += kBufferValues)
            text.Append(done + kBufferValues <= kDebugValues ? slice
                                                             : Bytes(slice.begin(), slice.begin() + 4 * (kDebugValues - done)));
        text.WriteTo(path);
        writing += std::chrono::duration<double>(std::chrono::steady_clock::now() - fileStart).count();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double payload = 4.0 * kDebugValues * iterations / transfer;
    state.counters["payload_Bps"] = payload;
    state.counters["of_line"] = payload / 11520.0;
    state.counters["file_share"] = writing / transfer;
    std::filesystem::remove_all(folder);
    CoUninitialize();
}
BENCHMARK(BM_SaveBisweepDebugDatas)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
