// The instrument driver on its main road and its events:
// - reading a handheld's stored results (counts, status blocks, cables, then 200 fibres of 10
//   Bisweep entries each) through the driver and the serial link, with the handheld peer pacing
//   a pseudo-terminal at 115200 and at 9600 bit/s; against the line (10 bits a byte) and against
//   the peer streaming the same reply bytes raw in the same run;
// - 10,000 PowerMeterValue events raised on a driver thread, delivered to a sink on a
//   single-threaded apartment and to a free-threaded one;
// - every getter of the engineering faces once, for one sensor, over the serial link at 115200
//   bit/s with the peer, against the wire time of the frames exchanged.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "PeerProcess.h"
#include "raw_stream.h"
#include "own_registry.h"
#include "EngineeringShape.h"
#include "default_arguments.h"
#include "probedrive_commands/CommandHarness.h"
#include "Probedrive.h"
#include "com/com.h"
#include "links/links.h"
#include "registry/registry.h"
#include "registry/serialports.h"
#include "system/crc16.h"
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

using rawstream::RawStreamSeconds;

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

// --- Every getter of the engineering faces -----------------------------------------------

// What the handheld answers a query that begins with `match`.
struct Answer {
    Bytes match;
    Bytes reply;
};

// The connection's answers, then for every query of the command table its sample reply, for the
// power meter's mask (0x0002), port A's by fibre mode (0x0001) and as a source (0x0004).
std::vector<Answer> EngineeringAnswers() {
    Bytes rate, version, serial;
    for (int s = 0; s < 32; s += 8) rate.push_back(static_cast<std::uint8_t>(115200 >> s));
    Text(version, "HLTv0.3.0.0");
    Text(serial, "HH-0042");
    std::vector<Answer> answers = {{{0xD8}, rate},
                                   {{0x3A}, version},
                                   {{0xDD}, serial},
                                   {{0xFF, 0xFB, 0x7D, 0x04, 0x00}, {0x04, 0x00, 0x00, 0x00}},
                                   {{0xFF, 0xFB, 0x7D, 0x20, 0x00}, {0x20, 0x00, 0x00, 0x00}}};
    for (const probedrive::CommandSpec& spec : probedrive::kCommandTable) {
        if (!spec.ReplyExpected()) continue;
        const Bytes code(spec.code.bytes.begin(), spec.code.bytes.begin() + spec.code.length);
        const auto add = [&](Bytes match, std::uint16_t mask) {
            probedrive::GrowableCommandFrame reply;
            probedrive::testing::EncodeSampleReply(spec, mask, reply);
            answers.push_back({std::move(match), Bytes(reply.Bytes().begin(), reply.Bytes().end())});
        };
        if (!spec.maskReply) {
            add(code, 0);
            continue;
        }
        for (std::uint16_t mask : {0x0002, 0x0001, 0x0004}) {
            Bytes match = code;
            Word(match, mask);
            add(std::move(match), mask);
        }
    }
    return answers;
}

const Answer* AnswerTo(const std::vector<Answer>& answers, const Bytes& query) {
    for (const Answer& a : answers)
        if (query.size() >= a.match.size() && std::equal(a.match.begin(), a.match.end(), query.begin())) return &a;
    return nullptr;
}

std::string EngineeringScenario(const std::vector<Answer>& answers) {
    std::ostringstream s;
    s << "{\"baud\": 115200, \"replies\": [";
    for (std::size_t i = 0; i < answers.size(); ++i)
        s << (i ? ", " : "") << Rule(Hex(answers[i].match), answers[i].reply, /*prefix=*/true);
    s << "]}";
    return s.str();
}

struct Getter {
    std::string name;
    std::function<HRESULT()> call;
};

// The faces of one driver, held for the getters' calls.
class EngineeringFaces {
public:
    explicit EngineeringFaces(IProbedrive* driver) : m_driver(driver) {}
    template <class I>
    I* Get() {
        if constexpr (std::is_same_v<I, probedrive::Probedrive>) {
            return nullptr;   // the class's own operations are no client's
        } else {
            com::ComPtr<IUnknown> face;
            m_driver->QueryInterface(I::iid, face.ReleaseAndGetVoidAddress());
            m_held.push_back(face);
            return static_cast<I*>(face.Get());
        }
    }

private:
    IProbedrive* m_driver;
    std::vector<com::ComPtr<IUnknown>> m_held;
};

template <class I, class... A>
void AddGetter(std::vector<Getter>& getters, const char* name, I* face, HRESULT (I::*member)(A...), bool reads) {
    if (face && reads) getters.push_back({name, [face, member] { return pdtest::CallWithDefaults(face, member); }});
}

// Every getter of the engineering faces: the member table's rows that read, and those written by
// hand. The sensor is the power meter, the port A, the laser, the scale and the index 1.
std::vector<Getter> EngineeringGetters(EngineeringFaces& faces) {
    using namespace probedrive;
    using enum engineering::Enc;
    std::vector<Getter> getters;
#define PD_MEMBER(iface, slot, member, mode, address, builder, args, replies, save) \
    AddGetter(getters, #iface "::" #member, faces.Get<iface>(), &iface::member, engineering::Encs replies.size != 0);
#define PD_SHAPE(...)
#include "engineering_members.inc"
#undef PD_MEMBER
#undef PD_SHAPE
    auto* engineering = faces.Get<IEngineering>();
    auto* laser = faces.Get<ILaserEngineering>();
    AddGetter(getters, "get_ReOpticalCalibWave", engineering, &IEngineering::get_ReOpticalCalibWave, true);
    AddGetter(getters, "get_OffsetAndGainCalibrationState", engineering,
              &IEngineering::get_OffsetAndGainCalibrationState, true);
    AddGetter(getters, "get_TemperatureOffsetCompensationState", engineering,
              &IEngineering::get_TemperatureOffsetCompensationState, true);
    AddGetter(getters, "SelectedSensor", engineering, &IEngineering::SelectedSensor, true);
    AddGetter(getters, "get_ReElecScaleNumber", engineering, &IEngineering::get_ReElecScaleNumber, true);
    AddGetter(getters, "GetAutoDigitTable", engineering, &IEngineering::GetAutoDigitTable, true);
    AddGetter(getters, "get_ReadDspPortIO", engineering, &IEngineering::get_ReadDspPortIO, true);
    AddGetter(getters, "get_CurrentGeneratorList", laser, &ILaserEngineering::get_CurrentGeneratorList, true);
    AddGetter(getters, "GetLinearityZone", laser, &ILaserEngineering::GetLinearityZone, true);
    AddGetter(getters, "GetMonitorZone", laser, &ILaserEngineering::GetMonitorZone, true);
    AddGetter(getters, "GetMonitorMeasures", laser, &ILaserEngineering::GetMonitorMeasures, true);
    AddGetter(getters, "GetWavelengthZone", laser, &ILaserEngineering::GetWavelengthZone, true);
    AddGetter(getters, "GetWavelengthMeasures", laser, &ILaserEngineering::GetWavelengthMeasures, true);
    AddGetter(getters, "GetDCStatus", faces.Get<IBatteryEngineering>(), &IBatteryEngineering::GetDCStatus, true);
    AddGetter(getters, "get_DeviceSerialNumber", faces.Get<IConfigurationEngineering>(),
              &IConfigurationEngineering::get_DeviceSerialNumber, true);
    AddGetter(getters, "get_OptionPort", faces.Get<IConfigurationEngineering>(),
              &IConfigurationEngineering::get_OptionPort, true);
    return getters;
}

// The baseline: the same queries written straight to the line, each frame's reply read whole
// before the next is sent (no driver, no link). Seconds for all of them.
double RawExchangeSeconds(const std::string& slave, const std::vector<Bytes>& queries) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B115200);
    ::tcsetattr(fd, TCSANOW, &t);
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t sequence = 1;
    for (const Bytes& payload : queries) {
        Bytes frame{0xA5, 0x5A, 0x02, sequence++};
        Word(frame, static_cast<std::uint16_t>(payload.size()));
        frame.insert(frame.end(), payload.begin(), payload.end());
        const std::uint16_t crc = sys::Crc16Ccitt(frame.data() + 2, frame.size() - 2);
        Word(frame, crc);
        (void)!::write(fd, frame.data(), frame.size());
        Bytes reply;
        std::uint8_t buffer[1100];
        while (reply.size() < 6 || reply.size() < 8u + (reply[4] | reply[5] << 8)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            reply.insert(reply.end(), buffer, buffer + n);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return seconds;
}

// Waits until the peer's event lines (which come through a pipe of their own) stop coming, and
// gives its frame events.
std::vector<std::string> SettledFrames(peer::PeerProcess& handheld) {
    const auto frames = [&] {
        std::vector<std::string> out;
        for (const auto& e : handheld.Events())
            if (peer::PeerProcess::IsEvent(e, "frame")) out.push_back(e);
        return out;
    };
    std::vector<std::string> now = frames();
    for (std::size_t settled = now.size() + 1; settled != now.size();) {
        settled = now.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        now = frames();
    }
    return now;
}

Bytes PayloadOf(const std::string& frameEvent) {
    const std::string hex = peer::PeerProcess::Field(frameEvent, "payload");
    Bytes payload;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        payload.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
    return payload;
}

// Every engineering getter once, for one sensor, through the driver and the serial link at
// 115200 bit/s with the peer on the line; against the wire time of the frames exchanged (each
// frame its payload and 8 bytes of framing, 10 bits a byte, both ways), and against the same
// queries exchanged on the line without driver or link, in the same run.
void BM_ReadEngineeringGetters(benchmark::State& state) {
    EnsureRegistry();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::vector<Answer> answers = EngineeringAnswers();
    peer::PeerProcess handheld(EngineeringScenario(answers));
    const unsigned port = 232;
    reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port), handheld.SlavePath());

    double seconds = 0, wireSeconds = 0, rawSeconds = 0, getterCount = 0, queryCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        com::ComPtr<IProbedrive> driver;
        com::CreateInstance(CLSID_Probedrive, &driver);
        driver->Initialize(com::Bstr::FromUtf8("RS232:COM" + std::to_string(port) + ",115200,Sync"));
        EngineeringFaces faces(driver.Get());
        const std::vector<Getter> getters = EngineeringGetters(faces);
        const std::size_t before = SettledFrames(handheld).size();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (const Getter& getter : getters)
            if (FAILED(getter.call())) state.SkipWithError(("a getter failed: " + getter.name).c_str());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        const std::vector<std::string> frames = SettledFrames(handheld);
        std::vector<Bytes> queries;
        double wireBytes = 0;
        for (std::size_t i = before; i < frames.size(); ++i) {
            const Bytes payload = PayloadOf(frames[i]);
            wireBytes += payload.size() + 8;
            if (peer::PeerProcess::Field(frames[i], "kind") != "2") continue;
            queries.push_back(payload);
            if (const Answer* a = AnswerTo(answers, payload)) wireBytes += a->reply.size() + 8;
        }
        wireSeconds += wireBytes * 10 / 115200.0;
        getterCount += static_cast<double>(getters.size());
        queryCount += static_cast<double>(queries.size());
        faces = EngineeringFaces(nullptr);
        driver = nullptr;   // closes the line (with its 500 ms pause) before the baseline opens it
        rawSeconds += RawExchangeSeconds(handheld.SlavePath(), queries);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["getters"] = getterCount / n;
    state.counters["queries"] = queryCount / n;
    state.counters["total_ms"] = seconds / n * 1e3;
    state.counters["wire_ms"] = wireSeconds / n * 1e3;
    state.counters["of_wire"] = seconds / wireSeconds;
    state.counters["raw_ms"] = rawSeconds / n * 1e3;
    state.counters["of_raw"] = seconds / rawSeconds;
    CoUninitialize();
}
BENCHMARK(BM_ReadEngineeringGetters)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
