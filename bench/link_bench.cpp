// What the serial link gets out of a line: 200 queries whose replies are the size of a stored
// Bisweep fibre (544 bytes: the fibre's fields and ten Bisweep entries), answered by the
// handheld peer pacing a pseudo-terminal at 115200 and at 9600 bit/s, against the same bytes
// streamed raw by the same peer in the same run (the line's own rate as the peer paces it).
// Figures: payload bytes per second and their share of the line's 11,520 (960) bytes per second.
//
//   build/release/bin/link_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "LinkFrame.h"
#include "PeerProcess.h"
#include "own_registry.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "links/links.h"
#include "registry/serialports.h"

namespace {

constexpr std::size_t kFiberReply = 544;
constexpr int kReplies = 200;
constexpr unsigned kPort = 201;

// A registry of the benchmark's own, with the link server registered in it.
void EnsureRegistry() {
    static const bool done =
        peer::RegisterServersIn(peer::MakeTempFolder("olts-linkbench"), REGSVR_PATH, {LINKS_SERVER_PATH}).empty();
    if (!done) std::abort();
}

std::string HexOf(const std::vector<std::uint8_t>& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (auto x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

std::vector<std::uint8_t> FiberReply() {
    std::vector<std::uint8_t> r(kFiberReply);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return r;
}

// The peer answers "FB A7 <index>" with a fibre, and "FF EE" with 200 fibres raw.
std::string Scenario(long baud) {
    const std::string reply = HexOf(FiberReply());
    return R"({"baud": )" + std::to_string(baud) + R"(, "replies": [{"match": "FBA7", "prefix": true, "reply": ")" +
           reply + R"("}, {"match": "FFEE", "reply": ")" + reply + R"(", "raw_repeat": )" + std::to_string(kReplies) +
           "}]}";
}

LONG SpeedIndex(long baud) { return baud == 115200 ? LINK_SPEED_115200 : baud == 57600 ? LINK_SPEED_57600 : LINK_SPEED_9600; }
speed_t SpeedConstant(long baud) { return baud == 115200 ? B115200 : baud == 57600 ? B57600 : B9600; }

void Report(benchmark::State& state, double seconds, long baud) {
    const double bytesPerSecond = kReplies * kFiberReply / seconds;
    state.counters["payload_B_per_s"] = bytesPerSecond;
    state.counters["of_line"] = bytesPerSecond / (baud / 10.0);
}

// The same bytes, raw: one request, then 200 fibres without frames, read straight off the line.
void BM_LineRaw(benchmark::State& state) {
    const long baud = state.range(0);
    peer::PeerProcess p(Scenario(baud));
    const std::string path = p.SlavePath();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) std::abort();
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, SpeedConstant(baud));
        ::cfsetospeed(&t, SpeedConstant(baud));
        ::tcsetattr(fd, TCSANOW, &t);
        std::vector<std::uint8_t> request;
        const std::uint8_t command[2] = {0xFF, 0xEE};
        links::EncodeFrame(links::kQuery, 1, command, 2, request);
        const auto start = std::chrono::steady_clock::now();
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) std::abort();
        std::vector<std::uint8_t> buffer(4096);
        std::size_t got = 0;
        while (got < kReplies * kFiberReply) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) std::abort();
            got += static_cast<std::size_t>(n);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Report(state, seconds, baud);
        ::close(fd);
    }
}
BENCHMARK(BM_LineRaw)->Arg(115200)->Arg(9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Through the link: a fresh SerialLink transport, 200 queries of one fibre each.
void BM_LinkQueries(benchmark::State& state) {
    const long baud = state.range(0);
    EnsureRegistry();
    peer::PeerProcess p(Scenario(baud));
    if (reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(kPort), p.SlavePath()) !=
        reg::Ok)
        std::abort();
    for (auto _ : state) {
        com::ComPtr<ISerialLink> link;
        if (FAILED(com::CreateInstance(CLSID_SerialLink, link.GetAddressOf()))) std::abort();
        com::ComPtr<ILinkTransport> transport;
        if (FAILED(link->Open(kPort, SpeedIndex(baud), transport.GetAddressOf()))) std::abort();
        std::vector<BYTE> reply(1000);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReplies; ++i) {
            const BYTE command[4] = {0xFB, 0xA7, static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)};
            ULONG size = static_cast<ULONG>(reply.size());
            if (transport->Query(command, 4, 1000, reply.data(), &size, 1000) != S_OK || size != kFiberReply)
                std::abort();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Report(state, seconds, baud);
    }
}
BENCHMARK(BM_LinkQueries)->Arg(115200)->Arg(9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
