// Lossdesk's start-up to the first paint of its main window on the shipped sample, against a
// minimal Qt Widgets program painting an 800 x 600 window, side by side in one run. Each
// iteration starts the program as a new process (fork and exec) and times until the program
// says it has painted (first_paint_tool.cpp); the process's end is not timed. Both run on Qt's
// offscreen platform; Lossdesk with its build's registry, settings folders of its own and the
// event log in a file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Home {
    Home() {
        char tmpl[] = "/tmp/olts-startup-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    std::string path;
};

const Home& TheHome() {
    static const Home home;
    return home;
}

// Starts `program` with `arguments` and gives the seconds until it wrote "painted"; waits for its
// end afterwards.
double SecondsToFirstPaint(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string& home = TheHome().path;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        ::setenv("OLTS_EVENTLOG_FILE", (home + "/events.log").c_str(), 1);
        ::setenv("OLTS_REGISTRY_DIR", OLTS_BUILD_REGISTRY, 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[64];
    for (ssize_t n; said.find("painted") == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    const auto end = std::chrono::steady_clock::now();
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (said.find("painted") == std::string::npos) return -1;
    return std::chrono::duration<double>(end - start).count();
}

void Run(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        const double seconds = SecondsToFirstPaint(program, arguments);
        if (seconds < 0) {
            state.SkipWithError("the program did not paint");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_LossdeskToFirstPaint(benchmark::State& state) { Run(state, FIRST_PAINT_LOSSDESK_TOOL, {SAMPLE_FILE}); }
void BM_MinimalQtToFirstPaint(benchmark::State& state) { Run(state, FIRST_PAINT_QT_TOOL, {}); }

BENCHMARK(BM_LossdeskToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MinimalQtToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
