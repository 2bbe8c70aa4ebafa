// Resident memory of the two programs that play a run headless, koruvant
// --headless and headless-run, each started twice at 640x360: once ending
// after 300 frames, once after 1200. The peak resident memory of each child
// (getrusage through wait4) is reported in MB, with the growth from the
// short run to the long one. A run's memory must not grow with its frames:
// more than 10% growth is an error, and the program exits 1.
//
//   build/release/bench/bench_run_memory
//
// Built in a release build; under AddressSanitizer the freed-memory
// quarantine grows with every frame by design, so the figures mean nothing
// there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

const double kAllowedGrowth = 0.10;
bool grew = false;

// A folder of its own for the child's settings, removed afterwards.
struct ScratchDir {
    ScratchDir() {
        char name[] = "/tmp/kv-run-memory-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~ScratchDir() {
        if (path.empty()) return;
        std::string settings = path + "/koruvant/settings";
        std::remove(settings.c_str());
        std::remove((path + "/koruvant").c_str());
        std::remove((path + "/settings").c_str());
        std::remove(path.c_str());
    }
    std::string path;
};

// What a sampled child said on standard error and when: the resident size
// every quarter second and each debug line, in the order they came.
struct ChildTrace {
    struct Sample {
        double mb = 0.0;
        size_t linesBefore = 0;  // debug lines read before this sample
    };
    std::vector<Sample> samples;
    std::vector<std::string> lines;
};

// Runs the program to its end with its output discarded; the child's peak
// resident memory in MB, or -1 when it could not be run.
// With trace, the child's resident memory is also sampled every quarter
// second, and its debug lines (KORUVANT_DEBUG_LOG) are read from its
// standard error between the samples.
double peakResidentMB(const std::vector<std::string>& args, const std::string& configHome,
                      ChildTrace* trace = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + configHome, "EGL_PLATFORM=surfaceless", "ALSOFT_DRIVERS=null"};
    if (trace) env.push_back("KORUVANT_DEBUG_LOG=1");
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) && entry.rfind("EGL_PLATFORM=", 0) && entry.rfind("DISPLAY=", 0) &&
            entry.rfind("WAYLAND_DISPLAY=", 0) && entry.rfind("ALSOFT_DRIVERS=", 0) &&
            entry.rfind("KORUVANT_DEBUG_LOG=", 0))
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int errPipe[2] = {-1, -1};
    if (trace && pipe2(errPipe, O_CLOEXEC) != 0) return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (trace)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (trace) {
        close(errPipe[1]);
        fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    }
    if (spawned != 0) {
        if (trace) close(errPipe[0]);
        return -1.0;
    }
    int status = 0;
    struct rusage usage = {};
    std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    std::string pending;
    // Takes the complete lines the child has written so far.
    auto readLines = [&]() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            trace->lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    };
    for (;;) {
        pid_t done = wait4(pid, &status, trace ? WNOHANG : 0, &usage);
        if (done == pid) break;
        if (done != 0) {
            if (trace) close(errPipe[0]);
            return -1.0;
        }
        readLines();
        if (FILE* f = std::fopen(statusPath.c_str(), "r")) {
            char line[256];
            long kb = 0;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
                    trace->samples.push_back({double(kb) / 1024.0, trace->lines.size()});
            std::fclose(f);
        }
        usleep(250000);
    }
    if (trace) {
        readLines();
        close(errPipe[0]);
    }
    if (!WIFEXITED(status)) return -1.0;
    return double(usage.ru_maxrss) / 1024.0;
}

std::vector<std::string> command(bool koruvant, long frames, const std::string& dir) {
    if (koruvant) return {KV_KORUVANT, "--headless", "--size=640x360", "--frames=" + std::to_string(frames)};
    return {KV_HEADLESS_RUN, "--size", "640x360", "--frames", std::to_string(frames), "--settings", dir + "/settings"};
}

void BM_RunResidentMemory(benchmark::State& state) {
    bool koruvant = state.range(0) == 0;
    double short300 = 0.0, long1200 = 0.0;
    for (auto _ : state) {
        ScratchDir a, b;
        short300 = peakResidentMB(command(koruvant, 300, a.path), a.path);
        long1200 = peakResidentMB(command(koruvant, 1200, b.path), b.path);
    }
    state.SetLabel(koruvant ? "koruvant --headless" : "headless-run");
    state.counters["peak_MB_300"] = short300;
    state.counters["peak_MB_1200"] = long1200;
    if (short300 <= 0.0 || long1200 <= 0.0) {
        grew = true;
        state.SkipWithError("the program did not run to its frame limit");
        return;
    }
    double growth = long1200 / short300 - 1.0;
    state.counters["growth_pct"] = growth * 100.0;
    if (growth > kAllowedGrowth) {
        grew = true;
        state.SkipWithError("resident memory grows with the frames");
    }
}
BENCHMARK(BM_RunResidentMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The first debug line at or after from that contains text; lines.size()
// when none does.
size_t findLine(const ChildTrace& trace, const char* text, size_t from = 0) {
    for (size_t i = from; i < trace.lines.size(); ++i)
        if (trace.lines[i].find(text) != std::string::npos) return i;
    return trace.lines.size();
}

// The whole script at coarse steps: headless-run at 1280x720, one second a
// frame, invincible from its first frames, every sub-level from 100 to the
// result. A figure, not a check: the run takes many minutes on llvmpipe
// (--benchmark_filter=Whole runs it alone). Reported, with the resident size
// sampled every quarter second and placed by the run's debug lines:
//   peak_MB             the child's peak resident memory;
//   before_meadows_MB   the last sample before the forest level's first
//                       meadow is started;
//   before_largest_MB   the last sample before its largest meadow (the one
//                       of the most clumps) is started;
//   after_teardown_MB   the lowest sample after the largest meadow's
//                       release (its fade-out over): what the run falls
//                       back to (the camp fire's level starts a meadow of
//                       its own in the same frame, and its lists grow over
//                       the next seconds);
//   last_MB             the last sample (the camp fire's level and the
//                       child's own teardown over).
void BM_WholeRunResidentMemory(benchmark::State& state) {
    double peak = 0.0;
    ChildTrace trace;
    for (auto _ : state) {
        ScratchDir dir;
        std::vector<std::string> args = {KV_HEADLESS_RUN,       "--size", "1280x720", "--step", "1", "--settings",
                                         dir.path + "/settings"};
        for (const char* frame : {"3", "10", "30"}) {
            args.push_back("--event");
            args.push_back(std::string(frame) + ":game:invincible,1");
        }
        trace = ChildTrace();
        peak = peakResidentMB(args, dir.path, &trace);
    }
    state.counters["peak_MB"] = peak;
    if (peak <= 0.0 || trace.samples.empty()) {
        state.SkipWithError("the run did not reach its result");
        return;
    }
    state.counters["last_MB"] = trace.samples.back().mb;
    const char* const kStart = "Meadow grass clumps";
    const size_t first = findLine(trace, kStart);
    // The meadow with the most clumps (the forest level's last); the camp
    // fire's level grows a smaller one of its own after it.
    size_t largest = first;
    long most = -1;
    for (size_t at = first; at < trace.lines.size(); at = findLine(trace, kStart, at + 1)) {
        const size_t number = trace.lines[at].find(kStart) + std::strlen(kStart);
        const long clumps = std::strtol(trace.lines[at].c_str() + number, nullptr, 10);
        if (clumps > most) {
            most = clumps;
            largest = at;
        }
    }
    const size_t released = findLine(trace, "Meadow faded out", largest);
    if (released == trace.lines.size()) {
        state.SkipWithError("the run's debug lines do not show a meadow started and released");
        return;
    }
    double beforeMeadows = 0.0, beforeLargest = 0.0, afterTeardown = 0.0;
    for (const ChildTrace::Sample& s : trace.samples) {
        if (s.linesBefore <= first) beforeMeadows = s.mb;
        if (s.linesBefore <= largest) beforeLargest = s.mb;
        if (s.linesBefore > released && (afterTeardown == 0.0 || s.mb < afterTeardown)) afterTeardown = s.mb;
    }
    state.counters["before_meadows_MB"] = beforeMeadows;
    state.counters["before_largest_MB"] = beforeLargest;
    state.counters["after_teardown_MB"] = afterTeardown;
}
BENCHMARK(BM_WholeRunResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return grew ? 1 : 0;
}
