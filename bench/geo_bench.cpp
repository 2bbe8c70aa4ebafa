// Icosphere generation: 8 subdivisions of the 20-face icosahedron into
// batches of at most 65535 vertices, the size the classic planet builds.
// Figures: vertices written per second, peak heap in use during one
// generation and the number of heap allocations it makes. Beside it, the
// same subdivision written with the standard library's hash map and vectors
// (shared midpoints, smooth normals, no batching) as a peer.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "Graphics/GeoGen.h"
#include "Vec3f"

namespace {

// Heap accounting of this program: bytes in use, their peak and the number
// of allocations since the last reset.
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
std::atomic<int64_t> allocations{0};

void resetHeapPeak() {
    peakBytes = liveBytes.load();
    allocations = 0;
}

}  // namespace

__attribute__((noinline)) void* operator new(size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    int64_t now = liveBytes += int64_t(n);
    ++allocations;
    int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}
__attribute__((noinline)) void* operator new[](size_t n) { return operator new(n); }
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    liveBytes -= int64_t(*reinterpret_cast<size_t*>(base));
    std::free(base);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

const int kSubdivisions = 8;

void reportHeap(benchmark::State& state, int64_t before, int64_t vertices) {
    state.counters["vertices/s"] = benchmark::Counter(double(vertices), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = double(peakBytes.load() - before) / 1048576.0;
    state.counters["allocs"] = double(allocations.load()) / double(state.iterations());
}

void BM_mkSmoothIcos8_perFace(benchmark::State& state) {
    RefPtr<VertexConfig> layout(new VertexConfig(VertexConfig::Position | VertexConfig::Normal));
    int64_t vertices = 0;
    int64_t before = liveBytes.load();
    resetHeapPeak();
    for (auto _ : state) {
        RefPtr<Geo> geo = GeoGen::mkSmoothIcos(layout, kSubdivisions, true);
        vertices = geo->totalVertices();
        benchmark::DoNotOptimize(geo.get());
    }
    reportHeap(state, before, vertices);
}
BENCHMARK(BM_mkSmoothIcos8_perFace)->Unit(benchmark::kMillisecond);

void BM_mkSmoothIcos8_running(benchmark::State& state) {
    RefPtr<VertexConfig> layout(new VertexConfig(VertexConfig::Position | VertexConfig::Tangent));
    int64_t vertices = 0;
    int64_t before = liveBytes.load();
    resetHeapPeak();
    for (auto _ : state) {
        RefPtr<Geo> geo = GeoGen::mkSmoothIcos(layout, kSubdivisions, false);
        vertices = geo->totalVertices();
        benchmark::DoNotOptimize(geo.get());
    }
    reportHeap(state, before, vertices);
}
BENCHMARK(BM_mkSmoothIcos8_running)->Unit(benchmark::kMillisecond);

// The peer: standard containers, one midpoint per edge through
// std::unordered_map, normals summed per vertex; one unbatched mesh.
void BM_std_icosphere8(benchmark::State& state) {
    int64_t vertices = 0;
    int64_t before = liveBytes.load();
    resetHeapPeak();
    for (auto _ : state) {
        std::vector<Vec3f> pos;
        for (const float* v : GeoGen::kIcosVertices) pos.push_back(Vec3f(v[0], v[1], v[2]));
        std::vector<int> tris;
        for (const int* f : GeoGen::kIcosFaces) tris.insert(tris.end(), f, f + 3);
        for (int pass = 0; pass < kSubdivisions; ++pass) {
            std::unordered_map<uint64_t, int> mids;
            auto mid = [&](int a, int b) {
                uint64_t key = (uint64_t(a < b ? a : b) << 32) | uint32_t(a < b ? b : a);
                auto it = mids.find(key);
                if (it != mids.end()) return it->second;
                pos.push_back(normalize((pos[size_t(a)] + pos[size_t(b)]) / 2.0f));
                int index = int(pos.size()) - 1;
                mids.emplace(key, index);
                return index;
            };
            std::vector<int> next;
            for (size_t t = 0; t < tris.size(); t += 3) {
                int a = tris[t], b = tris[t + 1], c = tris[t + 2];
                int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
                next.insert(next.end(), {ab, b, bc, ab, bc, ca, ca, bc, c, a, ab, ca});
            }
            tris.swap(next);
        }
        std::vector<Vec3f> nor(pos.size());
        for (size_t t = 0; t < tris.size(); t += 3) {
            const Vec3f &p0 = pos[size_t(tris[t])], &p1 = pos[size_t(tris[t + 1])], &p2 = pos[size_t(tris[t + 2])];
            Vec3f n = normalize(cross(p2 - p0, p1 - p0));
            for (int k = 0; k < 3; ++k) nor[size_t(tris[t + size_t(k)])] += n;
        }
        for (Vec3f& n : nor) n.normalize();
        vertices = int64_t(pos.size());
        benchmark::DoNotOptimize(nor.data());
    }
    reportHeap(state, before, vertices);
}
BENCHMARK(BM_std_icosphere8)->Unit(benchmark::kMillisecond);

}  // namespace
