// String formatting and appends, and HashMap<String,int> insert and find,
// each beside the standard library doing the same job. A counting operator
// new reports heap allocations per operation ("allocs" counters), so that
// the allocation-free paths (short texts, lookups with short keys) show.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "HashMap"
#include "String"

namespace {
unsigned long long allocations = 0;
}

// Kept out of line so that the compiler does not pair the C library's
// free() with an operator new at a call site.
#define KV_BENCH_NOINLINE __attribute__((noinline))

KV_BENCH_NOINLINE void* operator new(size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    std::abort();
}
KV_BENCH_NOINLINE void* operator new[](size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    std::abort();
}
KV_BENCH_NOINLINE void operator delete(void* p) noexcept { std::free(p); }
KV_BENCH_NOINLINE void operator delete[](void* p) noexcept { std::free(p); }
KV_BENCH_NOINLINE void operator delete(void* p, size_t) noexcept { std::free(p); }
KV_BENCH_NOINLINE void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Reports the heap allocations made since `start` per loop iteration.
void reportAllocations(benchmark::State& state, unsigned long long start) {
    state.counters["allocs"] = benchmark::Counter(double(allocations - start), benchmark::Counter::kAvgIterations);
}

// ---- String formatting ----

void BM_String_format_short(benchmark::State& state) {
    int i = 0;
    unsigned long long start = allocations;
    for (auto _ : state) benchmark::DoNotOptimize(String::format("scenes/level%d.xml", i++ & 15));
    reportAllocations(state, start);
}
BENCHMARK(BM_String_format_short);

void BM_std_string_snprintf_short(benchmark::State& state) {
    int i = 0;
    unsigned long long start = allocations;
    for (auto _ : state) {
        char buf[100];
        int n = std::snprintf(buf, sizeof buf, "scenes/level%d.xml", i++ & 15);
        benchmark::DoNotOptimize(std::string(buf, size_t(n)));
    }
    reportAllocations(state, start);
}
BENCHMARK(BM_std_string_snprintf_short);

// 60 characters: fits the stack buffer, result on the heap.
void BM_String_format_60(benchmark::State& state) {
    int i = 0;
    unsigned long long start = allocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            String::format("Failed to find resource %s in package %s (%d)", "textures/a.png", "main", i++ & 15));
    reportAllocations(state, start);
}
BENCHMARK(BM_String_format_60);

void BM_std_string_snprintf_60(benchmark::State& state) {
    int i = 0;
    unsigned long long start = allocations;
    for (auto _ : state) {
        char buf[100];
        int n = std::snprintf(buf, sizeof buf, "Failed to find resource %s in package %s (%d)", "textures/a.png",
                              "main", i++ & 15);
        benchmark::DoNotOptimize(std::string(buf, size_t(n)));
    }
    reportAllocations(state, start);
}
BENCHMARK(BM_std_string_snprintf_60);

// 200 characters: past the stack buffer, a second pass through the large
// temporary buffer.
void BM_String_format_200(benchmark::State& state) {
    const std::string body(190, 'x');
    unsigned long long start = allocations;
    for (auto _ : state) benchmark::DoNotOptimize(String::format("%s %08d", body.c_str(), 7));
    reportAllocations(state, start);
}
BENCHMARK(BM_String_format_200);

// ---- String appends ----

void BM_String_append_char_200(benchmark::State& state) {
    unsigned long long start = allocations;
    for (auto _ : state) {
        String s;
        for (int i = 0; i < 200; ++i) s += char('a' + (i & 15));
        benchmark::DoNotOptimize(s.data);
    }
    reportAllocations(state, start);
}
BENCHMARK(BM_String_append_char_200);

void BM_std_string_append_char_200(benchmark::State& state) {
    unsigned long long start = allocations;
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 200; ++i) s += char('a' + (i & 15));
        benchmark::DoNotOptimize(s.data());
    }
    reportAllocations(state, start);
}
BENCHMARK(BM_std_string_append_char_200);

void BM_String_append_words_20(benchmark::State& state) {
    const String word("segment/");
    unsigned long long start = allocations;
    for (auto _ : state) {
        String s;
        for (int i = 0; i < 20; ++i) s += word;
        benchmark::DoNotOptimize(s.data);
    }
    reportAllocations(state, start);
}
BENCHMARK(BM_String_append_words_20);

void BM_std_string_append_words_20(benchmark::State& state) {
    const std::string word("segment/");
    unsigned long long start = allocations;
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 20; ++i) s += word;
        benchmark::DoNotOptimize(s.data());
    }
    reportAllocations(state, start);
}
BENCHMARK(BM_std_string_append_words_20);

// ---- HashMap<String,int> against std::unordered_map<std::string,int> ----

// Short names like the engine's message and property names (at most 15
// characters, so both String and std::string keep them inline).
std::vector<std::string> keyTexts(size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "ui.item%zu", i * 7919 % 100000);
        out.push_back(buf);
    }
    return out;
}

void BM_HashMap_insert(benchmark::State& state) {
    const std::vector<std::string> texts = keyTexts(size_t(state.range(0)));
    std::vector<String> keys;
    for (const std::string& t : texts) keys.push_back(String(t.c_str()));
    unsigned long long start = allocations;
    for (auto _ : state) {
        HashMap<String, int> m(17);
        for (size_t i = 0; i < keys.size(); ++i) m.set(keys[i], int(i));
        benchmark::DoNotOptimize(m.count);
    }
    reportAllocations(state, start);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashMap_insert)->Arg(12)->Arg(1024);

void BM_std_unordered_map_insert(benchmark::State& state) {
    const std::vector<std::string> keys = keyTexts(size_t(state.range(0)));
    unsigned long long start = allocations;
    for (auto _ : state) {
        std::unordered_map<std::string, int> m;
        for (size_t i = 0; i < keys.size(); ++i) m[keys[i]] = int(i);
        benchmark::DoNotOptimize(m.size());
    }
    reportAllocations(state, start);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_std_unordered_map_insert)->Arg(12)->Arg(1024);

// One lookup per iteration, with a key String that already exists.
void BM_HashMap_find(benchmark::State& state) {
    const std::vector<std::string> texts = keyTexts(size_t(state.range(0)));
    std::vector<String> keys;
    HashMap<String, int> m(17);
    for (size_t i = 0; i < texts.size(); ++i) {
        keys.push_back(String(texts[i].c_str()));
        m.set(keys.back(), int(i));
    }
    size_t i = 0, mask = keys.size() - 1;
    unsigned long long start = allocations;
    for (auto _ : state) benchmark::DoNotOptimize(m.find(keys[i++ & mask]));
    reportAllocations(state, start);
}
BENCHMARK(BM_HashMap_find)->Arg(16)->Arg(1024);

void BM_std_unordered_map_find(benchmark::State& state) {
    const std::vector<std::string> keys = keyTexts(size_t(state.range(0)));
    std::unordered_map<std::string, int> m;
    for (size_t i = 0; i < keys.size(); ++i) m[keys[i]] = int(i);
    size_t i = 0, mask = keys.size() - 1;
    unsigned long long start = allocations;
    for (auto _ : state) benchmark::DoNotOptimize(m.find(keys[i++ & mask]));
    reportAllocations(state, start);
}
BENCHMARK(BM_std_unordered_map_find)->Arg(16)->Arg(1024);

// One lookup per iteration from a C text, the key object made on the spot:
// a short name stays inside the key object, so nothing is allocated.
void BM_HashMap_find_from_text(benchmark::State& state) {
    const std::vector<std::string> keys = keyTexts(size_t(state.range(0)));
    HashMap<String, int> m(17);
    for (size_t i = 0; i < keys.size(); ++i) m.set(String(keys[i].c_str()), int(i));
    size_t i = 0, mask = keys.size() - 1;
    unsigned long long start = allocations;
    for (auto _ : state) benchmark::DoNotOptimize(m.find(String(keys[i++ & mask].c_str())));
    reportAllocations(state, start);
}
BENCHMARK(BM_HashMap_find_from_text)->Arg(16)->Arg(1024);

void BM_std_unordered_map_find_from_text(benchmark::State& state) {
    const std::vector<std::string> keys = keyTexts(size_t(state.range(0)));
    std::unordered_map<std::string, int> m;
    for (size_t i = 0; i < keys.size(); ++i) m[keys[i]] = int(i);
    size_t i = 0, mask = keys.size() - 1;
    unsigned long long start = allocations;
    for (auto _ : state) benchmark::DoNotOptimize(m.find(std::string(keys[i++ & mask].c_str())));
    reportAllocations(state, start);
}
BENCHMARK(BM_std_unordered_map_find_from_text)->Arg(16)->Arg(1024);

}  // namespace
