// Saving and loading a results file of a cable-sized document, through the registered servers
// as a client does it: a Cable with N fibre tests of 8 records each (1310, 1490, 1550 and
// 1625 nm, both directions, every result kind) and a threshold set of four wavelengths, written
// and read by TesselBypass. A load goes into a new cable, as a client opening a file does. For
// comparison, the same values written and read as one flat binary buffer (the same atomic
// write with the same flushes, no compression, no tree) into a new buffer.
//
// Every case runs twice: with the flushes (fsync of the file and of its folder) as a user gets
// them, and with them turned into no-ops (`fsync:0`), which shows the work of the format alone.
//
// Memory (the *Memory cases), counted by the bench's own malloc that forwards every call to the
// C library's allocator unchanged (same allocator, same thresholds, no mallopt) and adds up the
// usable size of what is live. Every allocation of the process is counted: operator new, texts,
// zlib. Counting is off in the timed cases.
//   peak_heap_mb  most memory live at any moment of the operation, beyond what was live before
//                 it; for a load, beyond what is live after it (the loaded document itself)
//   kept_mb       for a load: what the loaded document keeps (live after the load, less before)
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench_cable.h"
#include "com/com.h"
#include "file_layout.h"
#include "system/files.h"
#include "tallyworks/tallyworks.h"

using com::Bstr;
using com::ComPtr;

// ---------------------------------------------------------------------------------------
// Counting allocator: the C library's own functions under their internal names, with the live
// total and its peak kept beside them.

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<long long> g_live{0}, g_peak{0};
// Counting costs time: it is on only in the cases that measure memory, for their whole length.
std::atomic<bool> g_count{false};

void Added(void* p) {
    if (!p || !g_count.load(std::memory_order_relaxed)) return;
    const long long live = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                           static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}
void Removed(void* p) {
    if (p && g_count.load(std::memory_order_relaxed)) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

// Flushes, or not: the fsync and fdatasync of the whole process (the servers' atomic writes
// included) come here.
std::atomic<bool> g_flush{true};

}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    Added(p);
    return p;
}
void free(void* p) {
    Removed(p);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    Added(p);
    return p;
}
void* realloc(void* old, size_t n) {
    Removed(old);
    void* p = __libc_realloc(old, n);
    // A failed realloc leaves the old block in place.
    Added(p ? p : (n ? old : nullptr));
    return p;
}
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    Added(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) { return memalign(static_cast<size_t>(::sysconf(_SC_PAGESIZE)), n); }

int fsync(int fd) { return g_flush ? static_cast<int>(::syscall(SYS_fsync, fd)) : 0; }
int fdatasync(int fd) { return g_flush ? static_cast<int>(::syscall(SYS_fdatasync, fd)) : 0; }
}

namespace {

using benchcable::kRecords;

// The results file and the flat buffer go to one folder (/tmp, on the machine's one disk).
benchcable::Environment& Env() {
    static benchcable::Environment e("results-bench");
    return e;
}

long long Live() { return g_live.load(); }
// Starts a measurement: the peak becomes what is live now; returns that.
long long StartPeak() {
    g_peak = g_live.load();
    return g_peak;
}
double Mb(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

ComPtr<ICable> NewCable() {
    ComPtr<ICable> cable;
    if (FAILED(com::CreateInstance(CLSID_Cable, &cable))) std::abort();
    return cable;
}

ComPtr<ICable> BuildCable(int fibres, bool varied = false) {
    Env();
    return benchcable::BuildCable(fibres, varied);
}

void Save(ICable* cable, const std::string& path) { benchcable::Save(cable, path); }

// A new cable filled from the file, as a client opening a results file gets it.
ComPtr<ICable> Load(const std::string& path) {
    ComPtr<ICable> cable = NewCable();
    ComPtr<ITesselBypass> bypass;
    if (FAILED(com::CreateInstance(CLSID_TesselBypass, &bypass))) std::abort();
    if (HRESULT hr = bypass->ReadData(Bstr::FromUtf8(path).Get(), Bstr(u"OLTS7740").Get(), cable.Get(), VARIANT_FALSE); FAILED(hr)) {
        std::fprintf(stderr, "ReadData failed: 0x%08X\n", static_cast<unsigned>(hr));
        std::abort();
    }
    return cable;
}

void CheckCount(ICable* cable, int fibres) {
    LONG count = 0;
    cable->get_Count(&count);
    if (count != fibres) std::abort();
}

// The same values as a flat buffer: per fibre test its identifier, its 17 other values (8
// bytes each) and its 8 records of 20 doubles, plus the threshold values.
struct Flat {
    std::vector<std::string> ids;
    std::vector<double> values;
};
constexpr int kFlatDoublesPerTest = 17 + kRecords * 20;

Flat Gather(ICable* cable) {
    Flat f;
    LONG count = 0;
    cable->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IFiberTest> test;
        cable->get_Item(i, &test);
        Bstr id;
        test->get_FiberId(&id);
        f.ids.push_back(id.ToUtf8());
        f.values.resize(f.values.size() + kFlatDoublesPerTest, 1.0e-3 * i);
    }
    f.values.resize(f.values.size() + 4 * 5, 0.5);
    return f;
}

std::string Serialize(const Flat& f) {
    std::string out;
    auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    const std::uint32_t n = static_cast<std::uint32_t>(f.ids.size());
    put(&n, sizeof n);
    for (const auto& id : f.ids) {
        const std::uint32_t len = static_cast<std::uint32_t>(id.size());
        put(&len, sizeof len);
        put(id.data(), len);
    }
    const std::uint64_t v = f.values.size();
    put(&v, sizeof v);
    put(f.values.data(), f.values.size() * sizeof(double));
    return out;
}

Flat Deserialize(const std::string& in) {
    Flat f;
    std::size_t pos = 0;
    auto take = [&](void* p, std::size_t n) {
        std::memcpy(p, in.data() + pos, n);
        pos += n;
    };
    std::uint32_t n = 0;
    take(&n, sizeof n);
    f.ids.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t len = 0;
        take(&len, sizeof len);
        f.ids.emplace_back(in.data() + pos, len);
        pos += len;
    }
    std::uint64_t v = 0;
    take(&v, sizeof v);
    f.values.resize(v);
    take(f.values.data(), v * sizeof(double));
    return f;
}

void SaveFlat(const Flat& flat, const std::string& path) {
    if (sys::WriteFileAtomic(path, Serialize(flat)) != 0) std::abort();
}

Flat LoadFlat(const std::string& path) {
    std::string bytes;
    if (sys::ReadFile(path, bytes) != 0) std::abort();
    return Deserialize(bytes);
}

int Fibres(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
// The second argument: 1 flushes as a user's save does, 0 skips the flushes.
void SetFlush(const benchmark::State& state) { g_flush = state.range(1) != 0; }

// The third argument: 1 clears the processor's caches before each iteration (outside the timing),
// as for a user who opens or saves a file once, not the same file over and over. Between two
// iterations of 2,000 fibre tests, the file, the component's tree and the document (10 MB
// together) stay in the last-level cache; those of 20,000 (95 MB) do not. Reading 256 MiB of
// other memory leaves none of them there: on the development machine 128 MiB already gives the
// same figures as 1 GiB.
void Cool(benchmark::State& state) {
    if (state.range(2) == 0) return;
    static constexpr std::size_t kBytes = std::size_t(256) << 20;
    // Outside the heap, so that the memory cases do not count it.
    static const unsigned char* const junk = [] {
        void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        std::memset(p, 1, kBytes);   // real pages, not the one page of zeros
        return static_cast<const unsigned char*>(p);
    }();
    unsigned long sum = 0;
    for (std::size_t i = 0; i < kBytes; i += 64) sum += junk[i];
    benchmark::DoNotOptimize(sum);
}

void CoolPaused(benchmark::State& state) {
    if (state.range(2) == 0) return;
    state.PauseTiming();
    Cool(state);
    state.ResumeTiming();
}

void PerFibre(benchmark::State& state) {
    state.counters["per_fibre"] =
        benchmark::Counter(Fibres(state), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Time: save, load into a new cable, and the two one after the other.
void BM_SaveResultsFile(benchmark::State& state) {
    SetFlush(state);
    auto cable = BuildCable(Fibres(state));
    const std::string path = Env().folder + "/save.olts";
    for (auto _ : state) {
        Save(cable.Get(), path);
        CoolPaused(state);
    }
    state.counters["file_kb"] = std::filesystem::file_size(path) / 1024.0;
    PerFibre(state);
}

void BM_LoadResultsFile(benchmark::State& state) {
    SetFlush(state);
    const std::string path = Env().folder + "/load.olts";
    Save(BuildCable(Fibres(state)).Get(), path);
    for (auto _ : state) {
        ComPtr<ICable> cable = Load(path);
        state.PauseTiming();
        CheckCount(cable.Get(), Fibres(state));
        cable = nullptr;
        Cool(state);
        state.ResumeTiming();
    }
    PerFibre(state);
}

void BM_RoundTripResultsFile(benchmark::State& state) {
    SetFlush(state);
    auto cable = BuildCable(Fibres(state));
    const std::string path = Env().folder + "/round.olts";
    for (auto _ : state) {
        Save(cable.Get(), path);
        ComPtr<ICable> loaded = Load(path);
        state.PauseTiming();
        CheckCount(loaded.Get(), Fibres(state));
        loaded = nullptr;
        Cool(state);
        state.ResumeTiming();
    }
    PerFibre(state);
}

void BM_SaveFlatBuffer(benchmark::State& state) {
    SetFlush(state);
    const Flat flat = Gather(BuildCable(Fibres(state)).Get());
    const std::string path = Env().folder + "/flat.bin";
    for (auto _ : state) {
        SaveFlat(flat, path);
        CoolPaused(state);
    }
    state.counters["file_kb"] = std::filesystem::file_size(path) / 1024.0;
}

void BM_LoadFlatBuffer(benchmark::State& state) {
    SetFlush(state);
    const std::string path = Env().folder + "/flat-load.bin";
    SaveFlat(Gather(BuildCable(Fibres(state)).Get()), path);
    for (auto _ : state) {
        Flat loaded = LoadFlat(path);
        state.PauseTiming();
        benchmark::DoNotOptimize(loaded);
        loaded = Flat();
        Cool(state);
        state.ResumeTiming();
    }
}

void BM_RoundTripFlatBuffer(benchmark::State& state) {
    SetFlush(state);
    const Flat flat = Gather(BuildCable(Fibres(state)).Get());
    const std::string path = Env().folder + "/flat-round.bin";
    for (auto _ : state) {
        SaveFlat(flat, path);
        Flat loaded = LoadFlat(path);
        state.PauseTiming();
        benchmark::DoNotOptimize(loaded);
        loaded = Flat();
        Cool(state);
        state.ResumeTiming();
    }
}

// 200, 2,000 and 20,000 fibre tests (linearity), with and without the flushes, with the caches
// as the previous iteration left them (cold:0) and cleared before each iteration (cold:1).
void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"fibres", "fsync", "cold"});
    for (int flush : {1, 0}) {
        for (int n : {200, 2000, 20000}) b->Args({n, flush, 0});
        for (int n : {2000, 20000}) b->Args({n, flush, 1});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SaveResultsFile)->Apply(Sizes);
BENCHMARK(BM_LoadResultsFile)->Apply(Sizes);
BENCHMARK(BM_RoundTripResultsFile)->Apply(Sizes);
BENCHMARK(BM_SaveFlatBuffer)->Apply(Sizes);
BENCHMARK(BM_LoadFlatBuffer)->Apply(Sizes);
BENCHMARK(BM_RoundTripFlatBuffer)->Apply(Sizes);

// A save in a folder where another user planted names like our temporary files (".olts-tmp-"
// and 16 hexadecimal digits, empty files of theirs): 0 of them (the baseline, in the same run)
// and 100,000. The clean-up of stale temporaries that every save makes must not grow with them.
// Run as root the files belong to another user (uid 65533), as they would; run as a user they
// are that user's own, and the clean-up removes those it may (a few per save).
void BM_SaveBesidePlantedNames(benchmark::State& state) {
    SetFlush(state);
    const long planted = state.range(2);
    const std::string folder = Env().folder + "/planted-" + std::to_string(planted);
    std::filesystem::create_directories(folder);
    // Planted once per folder (a later run of the bench finds them there).
    const std::string mark = folder + "/planted.mark";
    for (long i = 0; i < planted && !std::filesystem::exists(mark); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/.olts-tmp-%016lx", static_cast<unsigned long>(i) * 0x9E3779B97F4A7C15ul);
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            std::abort();
        }
        if (::geteuid() == 0 && ::fchown(fd, 65533, 65533) != 0) std::abort();
        ::close(fd);
    }
    if (planted > 0) std::ofstream(mark) << planted;
    auto cable = BuildCable(Fibres(state));
    const std::string path = folder + "/save.olts";
    for (auto _ : state) Save(cable.Get(), path);
}
BENCHMARK(BM_SaveBesidePlantedNames)
    ->ArgNames({"fibres", "fsync", "planted"})
    ->Args({24, 1, 0})
    ->Args({24, 1, 100000})
    ->Args({24, 0, 0})
    ->Args({24, 0, 100000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The level of deflate: the body of a results file of N fibre tests deflated chunk by chunk (as a
// version-2 file does beyond 32 MiB) at a level, and inflated back; the file's size at that
// level. Level 0 is the body stored as it is (a copy). `varied`: the fibres' measured values
// differ, as real ones do.
void BM_DeflateBody(benchmark::State& state) {
    const std::string path = Env().folder + "/deflate.olts";
    Save(BuildCable(Fibres(state), state.range(2) != 0).Get(), path);
    std::string file;
    if (sys::ReadFile(path, file) != 0) std::abort();
    const std::string body = filelayout::BodyOf(file);
    if (body.empty()) std::abort();
    const int level = static_cast<int>(state.range(1));
    constexpr std::size_t kChunk = 64 * 1024;
    std::string out(body.size() + body.size() / 100 + 4096, '\0'), back(kChunk, '\0');
    std::size_t stored = 0;
    z_stream d{}, i{};
    if (deflateInit2(&d, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK || inflateInit2(&i, -15) != Z_OK) std::abort();
    for (auto _ : state) {
        stored = 0;
        for (std::size_t at = 0; at < body.size(); at += kChunk) {
            const std::size_t n = std::min(kChunk, body.size() - at);
            deflateReset(&d);
            d.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
            d.avail_in = static_cast<uInt>(n);
            d.next_out = reinterpret_cast<Bytef*>(out.data() + stored);
            d.avail_out = static_cast<uInt>(out.size() - stored);
            if (deflate(&d, Z_FINISH) != Z_STREAM_END) std::abort();
            inflateReset(&i);
            i.next_in = reinterpret_cast<Bytef*>(out.data() + stored);
            i.avail_in = static_cast<uInt>(d.total_out);
            i.next_out = reinterpret_cast<Bytef*>(back.data());
            i.avail_out = static_cast<uInt>(back.size());
            if (inflate(&i, Z_FINISH) != Z_STREAM_END || i.total_out != n) std::abort();
            stored += d.total_out;
        }
    }
    deflateEnd(&d);
    inflateEnd(&i);
    state.counters["body_kb"] = body.size() / 1024.0;
    state.counters["file_kb"] = stored / 1024.0;
}
BENCHMARK(BM_DeflateBody)
    ->ArgNames({"fibres", "level", "varied"})
    ->ArgsProduct({{2000}, {0, 1, 2, 6, 9}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Memory: one save, and one load into a new cable, with every allocation counted.
struct Counting {
    Counting() { g_count = true; }
    ~Counting() { g_count = false; }
};

void BM_SaveMemory(benchmark::State& state) {
    SetFlush(state);
    auto cable = BuildCable(Fibres(state), state.range(2) != 0);
    const std::string path = Env().folder + "/memory.olts";
    double peak = 0;
    for (auto _ : state) {
        Counting counting;
        const long long start = StartPeak();
        Save(cable.Get(), path);
        peak = std::max(peak, Mb(g_peak - start));
    }
    state.counters["peak_heap_mb"] = peak;
    state.counters["file_kb"] = std::filesystem::file_size(path) / 1024.0;
}

void BM_LoadMemory(benchmark::State& state) {
    SetFlush(state);
    const std::string path = Env().folder + "/memory-load.olts";
    Save(BuildCable(Fibres(state), state.range(2) != 0).Get(), path);
    double beyond = 0, kept = 0;
    for (auto _ : state) {
        ComPtr<ICable> cable;
        {
            Counting counting;
            const long long start = StartPeak();
            cable = Load(path);
            const long long end = Live();
            beyond = std::max(beyond, Mb(g_peak - end));
            kept = Mb(end - start);
        }
        CheckCount(cable.Get(), Fibres(state));
    }
    state.counters["peak_heap_mb"] = beyond;
    state.counters["kept_mb"] = kept;
}

void BM_SaveFlatMemory(benchmark::State& state) {
    SetFlush(state);
    const Flat flat = Gather(BuildCable(Fibres(state)).Get());
    const std::string path = Env().folder + "/memory-flat.bin";
    double peak = 0;
    for (auto _ : state) {
        Counting counting;
        const long long start = StartPeak();
        SaveFlat(flat, path);
        peak = std::max(peak, Mb(g_peak - start));
    }
    state.counters["peak_heap_mb"] = peak;
}

void BM_LoadFlatMemory(benchmark::State& state) {
    SetFlush(state);
    const std::string path = Env().folder + "/memory-flat-load.bin";
    SaveFlat(Gather(BuildCable(Fibres(state)).Get()), path);
    double beyond = 0, kept = 0;
    for (auto _ : state) {
        Flat loaded;
        {
            Counting counting;
            const long long start = StartPeak();
            loaded = LoadFlat(path);
            const long long end = Live();
            beyond = std::max(beyond, Mb(g_peak - end));
            kept = Mb(end - start);
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["peak_heap_mb"] = beyond;
    state.counters["kept_mb"] = kept;
}

// The third argument: 1 for fibres whose measured values differ (see BM_DeflateBody).
void MemorySizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"fibres", "fsync", "varied"})->Args({2000, 1, 0})->Args({100000, 1, 0})->Args({100000, 1, 1});
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SaveMemory)->Apply(MemorySizes);
BENCHMARK(BM_LoadMemory)->Apply(MemorySizes);
void FlatMemorySizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"fibres", "fsync"})->Args({2000, 1})->Args({100000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SaveFlatMemory)->Apply(FlatMemorySizes);
BENCHMARK(BM_LoadFlatMemory)->Apply(FlatMemorySizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
