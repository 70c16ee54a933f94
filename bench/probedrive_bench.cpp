// The instrument driver on its main road and its events:
// - reading a handheld's stored results (counts, status blocks, cables, then 200 fibres of 10
//   Bisweep entries each) through the driver and the serial link, with the handheld peer pacing
//   a pseudo-terminal at 115200 and at 9600 bit/s; against the line (10 bits a byte) and against
//   the peer streaming the same reply bytes raw in the same run;
// - 10,000 PowerMeterValue events raised on a driver thread, delivered to a sink on a
//   single-threaded apartment and to a free-threaded one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "PeerProcess.h"
#include "Probedrive.h"
#include "com/com.h"
#include "links/links.h"
#include "registry/registry.h"
#include "registry/serialports.h"
#include "system/crc16.h"
#include "system/process.h"
#include "system/sync.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A registry of the benchmark's own, with the link and driver servers registered in it.
void EnsureRegistry() {
    static const bool done = [] {
        char tmpl[] = "/tmp/olts-bench-XXXXXX";
        ::setenv("OLTS_REGISTRY_DIR", ::mkdtemp(tmpl), 1);
        for (const char* server : {LINKS_SERVER_PATH, PROBEDRIVE_SERVER_PATH}) {
            int err = 0, code = -1;
            const pid_t pid = sys::StartProcess(REGSVR_PATH, {"/s", server}, err);
            if (pid < 0 || !sys::WaitProcess(pid, 60000, code) || code != 0) std::abort();
        }
        return true;
    }();
    (void)done;
}

void Word(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Float(Bytes& b, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(u >> s));
}
void Text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
void List(Bytes& b, const Bytes& l) {
    Word(b, static_cast<std::uint16_t>(l.size()));
    b.insert(b.end(), l.begin(), l.end());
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

constexpr int kCables = 20;
constexpr int kFibres = 200;

Bytes FibreReply() {
    Bytes b;
    for (int i = 0; i < 4; ++i) Word(b, i == 3 ? 1 : 0);
    Text(b, "FIBRE-0001");
    for (std::uint16_t w : {2010, 3, 1, 15, 10, 30, 0}) Word(b, w);
    for (std::uint16_t w : {1, 3, 1, 1}) Word(b, w);
    for (int i = 0; i < 5; ++i) Float(b, 21.0f + i);
    for (std::uint16_t w : {2, 4, 8}) Word(b, w);
    Bytes body;
    for (int e = 0; e < 10; ++e) {
        for (int i = 0; i < 10; ++i) Float(body, 1e-6f * static_cast<float>(e * 10 + i + 1));
        for (int i = 0; i < 4; ++i) Word(body, static_cast<std::uint16_t>(i));
    }
    List(b, body);
    return b;
}

Bytes CableReply() {
    Bytes b;
    for (int i = 0; i < 4; ++i) Word(b, i == 3 ? 1 : 0);
    Text(b, "CABLE-0001");
    Word(b, 1);
    Word(b, 2);
    for (std::uint16_t w : {2010, 3, 1, 15, 10, 30, 0}) Word(b, w);
    Text(b, "HLT-640");
    Text(b, "SN-0001");
    return b;
}

Bytes StatusReply() {
    Bytes list;
    for (int i = 0; i < 256; ++i) Word(list, static_cast<std::uint16_t>(i % 2 ? 1 : 2));
    Bytes b;
    List(b, list);
    return b;
}

std::string Rule(const std::string& match, const Bytes& reply, bool prefix = false, const std::string& extra = {}) {
    std::string r = "{\"match\": \"" + match + "\", \"reply\": \"" + Hex(reply) + "\"";
    if (prefix) r += ", \"prefix\": true";
    if (!extra.empty()) r += ", " + extra;
    return r + "}";
}

// The handheld: the connection, the stored results, and a raw stream of fibre replies.
std::string Scenario(int baud) {
    Bytes rate, version, serial, cables, fibres;
    for (int s = 0; s < 32; s += 8) rate.push_back(static_cast<std::uint8_t>(115200 >> s));
    Text(version, "HLTv0.3.0.0");
    Text(serial, "HH-0042");
    Word(cables, kCables);
    Word(fibres, kFibres);
    std::vector<std::string> rules = {
        Rule("d8", rate), Rule("3a", version), Rule("dd", serial),
        Rule("fffb7d0400", {0x04, 0x00, 0x00, 0x00}), Rule("fffb7d2000", {0x20, 0x00, 0x00, 0x00}),
        Rule("fbaf", cables), Rule("fbae", fibres),
        Rule("fbac", StatusReply(), true), Rule("fbad", StatusReply(), true),
        Rule("fba1", CableReply(), true), Rule("fba7", FibreReply(), true),
        Rule("0102", FibreReply(), false, "\"raw_repeat\": " + std::to_string(kFibres)),
    };
    std::ostringstream s;
    s << "{\"baud\": " << baud << ", \"replies\": [";
    for (std::size_t i = 0; i < rules.size(); ++i) s << (i ? ", " : "") << rules[i];
    s << "]}";
    return s.str();
}

// The payload bytes the handheld sends for one reading of its stored results.
double ReadingPayloadBytes() {
    return 2 + 514.0 + 2 + 2 * 514.0 + kCables * static_cast<double>(CableReply().size()) +
           kFibres * static_cast<double>(FibreReply().size());
}

speed_t SpeedOf(int baud) { return baud == 115200 ? B115200 : baud == 57600 ? B57600 : B9600; }

// The baseline: the peer writes the fibre replies raw, back to back, at its pacing; the line's
// rate as the pseudo-terminal delivers it. Seconds for all the bytes.
double RawStreamSeconds(const std::string& slave, int baud, std::size_t bytes) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, SpeedOf(baud));
    ::tcsetattr(fd, TCSANOW, &t);
    Bytes frame{0xA5, 0x5A, 0x02, 0x01, 0x02, 0x00, 0x01, 0x02};
    const std::uint16_t crc = sys::Crc16Ccitt(frame.data() + 2, 6);
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    const auto start = std::chrono::steady_clock::now();
    (void)!::write(fd, frame.data(), frame.size());
    std::size_t got = 0;
    std::uint8_t buffer[4096];
    while (got < bytes) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return seconds;
}

void BM_ReadStoredResults(benchmark::State& state) {
    EnsureRegistry();
    const int baud = static_cast<int>(state.range(0));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    peer::PeerProcess handheld(Scenario(baud));
    const unsigned port = 231;
    reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port), handheld.SlavePath());
    const double lineBytesPerSecond = baud / 10.0;
    const std::size_t rawBytes = kFibres * FibreReply().size();
    const double rawSeconds = RawStreamSeconds(handheld.SlavePath(), baud, rawBytes);

    double seconds = 0;
    for (auto _ : state) {
        com::ComPtr<IProbedrive> driver;
        com::CreateInstance(CLSID_Probedrive, &driver);
        const std::string text = "RS232:COM" + std::to_string(port) + "," + std::to_string(baud) + ",Sync";
        driver->Initialize(com::Bstr::FromUtf8(text));
        com::ComPtr<IResults> results;
        driver.As(results);
        const auto start = std::chrono::steady_clock::now();
        LONG count = 0;
        com::SafeArray status;
        results->GetNumberOfCables(&count);
        results->GetStatusOfCables(0, &status);
        results->GetNumberOfFibers(&count);
        results->GetStatusOfFibers(0, &status);
        results->GetStatusOfFibers(1, &status);
        for (LONG c = 0; c < kCables; ++c) {
            LONG e, t, d, key, ior, thr;
            com::Bstr id, unit, serial;
            DATE date;
            if (FAILED(results->GetCable(c, &e, &t, &d, &id, &key, &ior, &thr, &date, &unit, &serial)))
                state.SkipWithError("a cable could not be read");
        }
        for (LONG f = 0; f < kFibres; ++f) {
            if (FAILED(results->ReadFiber(f))) state.SkipWithError("a fibre could not be read");
            LONG e, t, d, key, ft, rt, reft, tt, version, burst, cycles, n;
            com::Bstr id;
            DATE date;
            double ta, tb, gd, dt, dr;
            VARIANT_BOOL is616;
            results->GetInfoFiber(&e, &t, &d, &id, &key, &date, &ft, &rt, &reft, &ta, &tb, &gd, &dt, &dr, &tt, &is616,
                                  &version, &burst, &cycles, &n);
            for (LONG k = 0; k < n; ++k) {
                double w[10];
                LONG x[4];
                results->GetFiberWavelengthBisweep(k, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8],
                                                   &w[9], &x[0], &x[1], &x[2], &x[3]);
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        results = nullptr;
        driver = nullptr;   // closes the line (with its 500 ms pause) outside the timing
        state.ResumeTiming();
    }
    const double payloadRate = ReadingPayloadBytes() * static_cast<double>(state.iterations()) / seconds;
    const double rawRate = rawSeconds > 0 ? rawBytes / rawSeconds : 0;
    state.counters["payload_Bps"] = payloadRate;
    state.counters["of_line"] = payloadRate / lineBytesPerSecond;
    state.counters["raw_Bps"] = rawRate;
    state.counters["raw_of_line"] = rawRate / lineBytesPerSecond;
    state.counters["of_raw"] = rawRate > 0 ? payloadRate / rawRate : 0;
    CoUninitialize();
}
BENCHMARK(BM_ReadStoredResults)->Arg(115200)->Arg(9600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A driver object of this process, so that one of its threads can raise events.
struct Driver {
    Driver() {
        com::ComObject<probedrive::Probedrive>* p = nullptr;
        com::ComObject<probedrive::Probedrive>::CreateInstance(&p);
        object = p;
        face = com::ComPtr<IProbedrive>(static_cast<IProbedrive*>(p));
    }
    probedrive::Probedrive* object;
    com::ComPtr<IProbedrive> face;
};

constexpr int kEvents = 10000;

void BM_PowerMeterValueEvents(benchmark::State& state) {
    const bool apartment = state.range(0) != 0;
    CoInitializeEx(nullptr, apartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    Driver driver;
    std::atomic<int> received{0};
    auto sink = com::EventSink::Create(DIID__IProbedriveEvents, /*freeThreaded=*/!apartment);
    sink->On(DISPID_PowerMeterValue, [&](DISPPARAMS& p) {
        benchmark::DoNotOptimize(p.rgvarg[0].dblVal);
        ++received;
        return S_OK;
    });
    DWORD cookie = 0;
    com::ConnectSink(driver.face.Get(), sink.Get(), DIID__IProbedriveEvents, &cookie);
    probedrive::ModuleContext& context = driver.object->Context();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sys::Event done(sys::Event::Mode::Manual);
        std::thread raiser([&] {
            for (int i = 0; i < kEvents; ++i)
                context.RaiseHoldingOwner([&] { context.OnPowerMeterValue(1e-3 * i); });
            done.Set();
        });
        done.Wait();   // an apartment thread runs the deliveries queued to it meanwhile
        raiser.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perEvent = seconds / (static_cast<double>(state.iterations()) * kEvents);
    state.counters["per_event_us"] = perEvent * 1e6;
    state.counters["pct_of_350ms"] = perEvent / 0.35 * 100.0;
    if (received != kEvents * static_cast<int>(state.iterations())) state.SkipWithError("events lost");
    com::DisconnectSink(driver.face.Get(), DIID__IProbedriveEvents, cookie);
    CoUninitialize();
}
BENCHMARK(BM_PowerMeterValueEvents)->ArgName("apartment")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
