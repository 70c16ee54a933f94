// The handheld reader over the serial line: Read of a stored cable of 40 fibres of 8 Bisweep
// records each, from the handheld peer pacing a pseudo-terminal at 115200 bit/s, through the
// real driver and link components. The line is the limit: the counters give the CPU time of this
// process (the reader, the driver and the link together; the peer is another process) and of the
// calling thread alone, as parts of the wall time of Read.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <vector>
#include <sstream>
#include <string>

#include "PeerProcess.h"
#include "bench_registry.h"
#include "com/com.h"
#include "com/safearray.h"
#include "formatworks/formatworks.h"
#include "registry/registry.h"
#include "registry/serialports.h"

using com::ComPtr;
namespace {

// The handheld's fields on the wire (docs/link-framing.md): little-endian words, floats and
// counts, texts ending with a zero, lists behind their 16-bit length.
using Bytes = std::vector<std::uint8_t>;
void PutWord(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutDword(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void PutFloat(Bytes& b, float v) { PutDword(b, std::bit_cast<std::uint32_t>(v)); }
void PutText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
void PutList(Bytes& b, const Bytes& list) {
    PutWord(b, static_cast<std::uint16_t>(list.size()));
    b.insert(b.end(), list.begin(), list.end());
}

void EnsureRegistry() {
    benchregistry::Ensure({EVENTLOG_SERVER_PATH, REGISTRYFILE_SERVER_PATH, TALLYWORKS_SERVER_PATH, FORMATWORKS_SERVER_PATH,
                            LINKS_SERVER_PATH, PROBEDRIVE_SERVER_PATH});
}

void Check(HRESULT hr) {
    if (FAILED(hr)) std::abort();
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

std::string Rule(const Bytes& match, const Bytes& reply, bool prefix = false) {
    return "{\"match\": \"" + Hex(match) + "\", \"reply\": \"" + Hex(reply) + "\"" + (prefix ? ", \"prefix\": true" : "") + "}";
}

Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes b;
    for (auto w : words) PutWord(b, w);
    return b;
}

constexpr int kFibres = 40;
constexpr int kRecords = 8;
constexpr std::uint16_t kKey = 12;

Bytes FibreReply(int f) {
    Bytes b = Words({0, 1, 0, kKey});
    PutText(b, "F" + std::to_string(f + 1));
    for (std::uint16_t w : {2010, 3, 1, 1, 15, 10, 30}) PutWord(b, w);
    for (std::uint16_t w : {1, 3, 1, 1}) PutWord(b, w);   // fibre type, requested, reference, test type 1
    for (int i = 0; i < 5; ++i) PutFloat(b, 21.0f + static_cast<float>(i));
    for (std::uint16_t w : {2, 4, 8}) PutWord(b, w);
    Bytes body;
    for (int e = 0; e < kRecords; ++e) {
        for (int i = 0; i < 10; ++i) PutFloat(body, 1e-6f * static_cast<float>(e * 10 + i + 1));
        for (int w : {14, 14, e % 2, 3}) PutWord(body, static_cast<std::uint16_t>(w));
    }
    PutList(b, body);
    return b;
}

// The handheld: the connection, one stored cable of key 12 and its fibres.
std::string Scenario() {
    Bytes rate, version, serial;
    PutDword(rate, 115200);
    PutText(version, "HLTv0.3.0.0");
    PutText(serial, "HH-0042");
    Bytes cableStatus, fibreStatus;
    for (int i = 0; i < 128; ++i) {
        PutWord(cableStatus, i < 1 ? 0x06 : 0x01);
        PutWord(cableStatus, kKey);
        PutWord(fibreStatus, i < kFibres ? 0x06 : 0x01);
        PutWord(fibreStatus, kKey);
    }
    Bytes cableList, fibreList, minInfo = Words({0, 1, 0, kKey}), full = Words({0, 1, 0, kKey});
    PutList(cableList, cableStatus);
    PutList(fibreList, fibreStatus);
    PutText(minInfo, "CABLE-12");
    PutText(full, "CABLE-12");
    for (std::uint16_t w : {3, 4, 2010, 3, 1, 1, 15, 10, 30}) PutWord(full, w);
    PutText(full, "HLT-640B");
    PutText(full, "B-0001");
    std::vector<std::string> rules = {
        Rule({0xD8}, rate), Rule({0x3A}, version), Rule({0xDD}, serial),
        Rule({0xFF, 0xFB, 0x7D, 0x04, 0x00}, {0x04, 0x00, 0x00, 0x00}),
        Rule({0xFF, 0xFB, 0x7D, 0x20, 0x00}, {0x20, 0x00, 0x00, 0x00}),
        Rule({0xFB, 0xAF}, Words({1})), Rule({0xFB, 0xAE}, Words({kFibres})),
        Rule({0xFB, 0xAC}, cableList, true), Rule({0xFB, 0xAD}, fibreList, true),
        Rule({0xFB, 0xA2, 0, 0}, minInfo), Rule({0xFB, 0xA1, 0, 0}, full)};
    for (int f = 0; f < kFibres; ++f) rules.push_back(Rule({0xFB, 0xA7, static_cast<std::uint8_t>(f), 0}, FibreReply(f)));
    std::ostringstream s;
    s << "{\"baud\": 115200, \"replies\": [";
    for (std::size_t i = 0; i < rules.size(); ++i) s << (i ? ", " : "") << rules[i];
    s << "]}";
    return s.str();
}

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ReadOverTheLine(benchmark::State& state) {
    EnsureRegistry();
    peer::PeerProcess handheld(Scenario());
    const unsigned port = 241;
    Check(reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(port),
                           handheld.SlavePath()) == reg::Ok ? S_OK : E_FAIL);
    ComPtr<IVuraza640> reader;
    Check(com::CreateInstance(CLSID_Vuraza640, &reader));
    Check(reader->Connect(com::Bstr::FromUtf8("RS232:COM" + std::to_string(port) + ",115200,Sync")));
    LONG cables = 0;
    Check(reader->ReadInfo(&cables));
    com::SafeArray keys, ids, counts;
    Check(reader->ReadCableInfo(&keys, &ids, &counts));
    ComPtr<IReader> asReader;
    Check(reader.As(asReader));
    Check(asReader->put_FileName(com::Bstr(u"12")));

    double wall = 0, processCpu = 0, threadCpu = 0;
    for (auto _ : state) {
        const double w0 = Seconds(CLOCK_MONOTONIC), p0 = Seconds(CLOCK_PROCESS_CPUTIME_ID),
                     t0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        ComPtr<ICable> cable;
        Check(asReader->Read(&cable));
        wall += Seconds(CLOCK_MONOTONIC) - w0;
        processCpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        threadCpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        LONG count = 0;
        Check(cable->get_Count(&count));
        if (count != kFibres) std::abort();
    }
    state.counters["process_cpu_of_wall"] = processCpu / wall;
    state.counters["caller_cpu_of_wall"] = threadCpu / wall;
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    // The fibres' reply payloads against what the line carries (10 bit times a byte).
    const double payload = static_cast<double>(kFibres) * static_cast<double>(FibreReply(0).size());
    state.counters["payload_of_line"] = payload / (wall / static_cast<double>(state.iterations())) / 11520.0;
    asReader.Reset();
    reader.Reset();   // closes the line
}
BENCHMARK(BM_ReadOverTheLine)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
