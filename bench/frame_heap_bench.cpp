// Heap traffic of steady frames: the universe plays the main package's run
// on a headless context at 1280x720 with the host's heap settings, and in
// each of the sub-levels 100 (the night sky), 200 (the planet), 400 (the
// terrain) and 500 (the forest) counts, over 300 frames after three
// settling seconds (the planet's stepped upload, one slice a frame, is over
// by then):
//   brk_per_frame      calls that move the heap's top (ours and the
//                      driver's, every thread of the process);
//   mmap_per_frame     mmap and munmap calls (blocks of their own mapping,
//                      driver buffers, thread stacks);
//   minflt_per_frame   minor page faults of the whole process.
// Goal: 0 brk and at most 2 page faults a frame. When the heap's top is
// trimmed after every frame, the frame's temporaries grow it again (two brk
// calls and dozens of page faults a temporary); the run then fails with an
// error and the program exits 1.
//
// The calls are counted by a seccomp filter that passes brk, mmap and
// munmap to a supervising thread of this program, which counts each and
// lets it go on unchanged (Linux 5.5 or later on x86-64; elsewhere the
// counts read -1 and only the page faults are judged). Frames between the
// measured sub-levels run at quarter-second steps; the measured frames at
// 1/600 s, so that 300 of them stay inside their sub-level.
//
//   build/release/bench/bench_frame_heap
#include <benchmark/benchmark.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "BenchAudioSystem.h"
#include "KoruvantUniverseImpl.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/HeapTuning.h"
#include "platform/linux/LinuxSystem.h"

namespace {

const int kWidth = 1280, kHeight = 720;
const float kCoarseStep = 0.25f;
const float kSettleStep = 1.0f / 60.0f;
const float kMeasuredStep = 1.0f / 600.0f;
const int kSettleFrames = 180;
const int kMeasuredFrames = 300;
// The most coarse frames from one measured sub-level to the next (the
// terrain's levels wait for their generation jobs).
const int kMostCoarseFrames = 4000;
const double kMostFaultsPerFrame = 2.0;

bool failed = false;

// --- Counting brk and mmap calls -------------------------------------------

std::atomic<long> brkCalls{0}, mmapCalls{0};
bool counting = false;

#if defined(__x86_64__) && defined(SECCOMP_USER_NOTIF_FLAG_CONTINUE)

int seccompCall(unsigned op, unsigned flags, void* arg) { return int(syscall(SYS_seccomp, op, flags, arg)); }

// Receives every notified call, counts it and lets it continue. The thread
// itself makes none of the watched calls: it was started before the filter,
// and its loop only reads and answers notifications.
void superviseCalls(int listener) {
    struct seccomp_notif request;
    struct seccomp_notif_resp response;
    for (;;) {
        __builtin_memset(&request, 0, sizeof request);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) continue;
        if (request.data.nr == SYS_brk)
            brkCalls.fetch_add(1, std::memory_order_relaxed);
        else
            mmapCalls.fetch_add(1, std::memory_order_relaxed);
        __builtin_memset(&response, 0, sizeof response);
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

// Installs the filter on the calling thread, inherited by every thread it
// starts from now on (the driver's among them).
bool startCounting() {
    struct sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_brk, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_munmap, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    struct sock_fprog fprog = {(unsigned short)(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    // The listener's descriptor comes back from the call that installs the
    // filter; the supervisor waits for it, so it is started first.
    static std::atomic<int> listener{-1};
    std::thread supervisor([] {
        int fd;
        while ((fd = listener.load()) == -1) std::this_thread::yield();
        if (fd >= 0) superviseCalls(fd);
    });
    int fd = seccompCall(SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &fprog);
    listener.store(fd >= 0 ? fd : -2);
    // The filter lasts as long as the process; so does its supervisor.
    supervisor.detach();
    return fd >= 0;
}
#else
bool startCounting() { return false; }
#endif

// --- The run ---------------------------------------------------------------

long minorFaults() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Run {
    KoruvantUniverseImpl* universe = nullptr;
    HeadlessSurface* surface = nullptr;
    int level = -1;

    // As the host's loop: the frame is presented (the headless surface
    // waits until it is drawn), so the driver keeps no frame's queued work.
    void frame(float step) {
        universe->render();
        surface->present();
        universe->update(step);
    }
};

// Plays on at coarse steps until the run reports the sub-level; false when
// it did not come.
bool reach(Run& run, int level) {
    for (int i = 0; i < kMostCoarseFrames && run.level != level; ++i) run.frame(kCoarseStep);
    return run.level == level;
}

struct Traffic {
    double brk = -1.0, mmap = -1.0, faults = 0.0;
    bool stayed = false;
};

Traffic measure(Run& run, int level) {
    Traffic t;
    for (int i = 0; i < kSettleFrames; ++i) run.frame(kSettleStep);
    long brk0 = brkCalls.load(), mmap0 = mmapCalls.load(), faults0 = minorFaults();
    for (int i = 0; i < kMeasuredFrames; ++i) run.frame(kMeasuredStep);
    if (counting) {
        t.brk = double(brkCalls.load() - brk0) / kMeasuredFrames;
        t.mmap = double(mmapCalls.load() - mmap0) / kMeasuredFrames;
    }
    t.faults = double(minorFaults() - faults0) / kMeasuredFrames;
    t.stayed = run.level == level;
    return t;
}

void BM_SteadyFrameHeapTraffic(benchmark::State& state) {
    tuneHeapForLargeBuffers();
    counting = startCounting();
    HeadlessSurface host;
    if (!host.create(HostSurface::Core32, kWidth, kHeight)) {
        state.SkipWithError("no headless GL context");
        failed = true;
        return;
    }
    char folder[] = "/tmp/kv_bench_frame_heapXXXXXX";
    LinuxSystemSources sources;
    if (mkdtemp(folder)) sources.settingsPath = (std::string(folder) + "/settings").c_str();
    const int levels[] = {100, 200, 400, 500};
    Traffic traffic[4];
    bool reached = true;
    for (auto _ : state) {
        KoruvantUniverseImpl universe(new kvbench::BenchSystem(sources));
        universe.loadInterface(KV_MAIN_PACKAGE);
        universe.loadWorld(KV_MAIN_PACKAGE);
        universe.resize(kWidth, kHeight, 1.0f);
        universe.postEvent("ui:run-trigger", false);
        Run run;
        run.universe = &universe;
        run.surface = &host;
        RefPtr<Token> watch =
            universe.uiBoard()->observe("system:gamelevel", makeMessageFnCallback([&run](const Message* m) {
                                            if (!m->value.empty()) run.level = int(m->value.words[0]);
                                        }));
        for (int i = 0; i < 4 && reached; ++i) {
            if (!reach(run, levels[i])) {
                reached = false;
                break;
            }
            // Dropped frames on a loaded machine must not end the run.
            universe.postEvent("game:invincible,1", true);
            traffic[i] = measure(run, levels[i]);
        }
        watch.reset();
    }
    unlink(sources.settingsPath.c_str());
    rmdir(folder);
    host.destroy();
    for (int i = 0; i < 4; ++i) {
        std::string at = "_" + std::to_string(levels[i]);
        state.counters["brk" + at] = traffic[i].brk;
        state.counters["mmap" + at] = traffic[i].mmap;
        state.counters["minflt" + at] = traffic[i].faults;
        // Also on an error, which hides the counters.
        std::printf("sub-level %d: %.2f brk, %.2f mmap/munmap, %.2f minor faults a frame%s\n", levels[i],
                    traffic[i].brk, traffic[i].mmap, traffic[i].faults, traffic[i].stayed ? "" : " (left it)");
    }
    if (!reached) {
        failed = true;
        state.SkipWithError("the run did not reach a measured sub-level");
        return;
    }
    for (const Traffic& t : traffic) {
        if (!t.stayed) {
            failed = true;
            state.SkipWithError("the run left a sub-level while it was measured");
            return;
        }
        if (t.brk > 0.0 || t.faults > kMostFaultsPerFrame) {
            failed = true;
            state.SkipWithError("steady frames move the heap's top or fault pages in");
            return;
        }
    }
}
// One pass through the run: every sub-level is measured once.
BENCHMARK(BM_SteadyFrameHeapTraffic)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
