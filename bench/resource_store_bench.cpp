// Mounting and indexing a large resource package, and resource lookups in it.
// The package is generated once per run: 10,000 members, 200 MB in all. The
// index reads the header blocks only; resources are slices of the mapping.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/PackageIndex.h"
#include "system/ResourceStore.h"

namespace {

const int kMembers = 10000;
// Each member takes a 512-byte header plus its data rounded up to 20,480 bytes, so the file is
// 10,000 x 20,992 bytes plus two 512-byte end blocks, about 210 MB on disk.
const size_t kMemberBytes = 20000;  // 10,000 x 20,000 = 200 MB

std::string memberName(int i) {
    char n[64];
    // i % 40 spreads the names over 40 directories of 250 each, and the five-digit index keeps
    // every name unique: i = 123 gives scenes/level03/object_00123.xml.
    std::snprintf(n, sizeof n, "scenes/level%02d/object_%05d.xml", i % 40, i);
    return n;
}

// This fills a ustar tar header: the name at offset 0, the octal mode at 100, the size at 124 as
// 11 octal digits, type '0' (regular file) at 156, and "ustar" with its terminating zero at 257.
// The names here are 33 bytes, within the 100-byte name field.
void header(char* h, const std::string& name, size_t size) {
    std::memset(h, 0, 512);
    std::memcpy(h, name.data(), name.size());
    std::snprintf(h + 100, 8, "%07o", 0644);
    std::snprintf(h + 124, 12, "%011llo", (unsigned long long)size);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
}

// Writes the package once; removed when the program ends.
struct Package {
    std::string path;
    Package() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv_bench_" + std::to_string(getpid()) + ".qvpkg";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        // The buffer is 512 bytes longer than a member, so the padded write of 20,480 bytes stays
        // inside it.
        std::vector<char> data(kMemberBytes + 512, 'x');
        char h[512];
        for (int i = 0; i < kMembers; ++i) {
            header(h, memberName(i), kMemberBytes);
            std::fwrite(h, 1, 512, f);
            // This rounds up to the next multiple of 512: (20000 + 511) & ~511 = 20480.
            size_t padded = (kMemberBytes + 511) & ~size_t(511);
            std::fwrite(data.data(), 1, padded, f);
        }
        // Two zeroed 512-byte blocks end the archive.
        std::memset(h, 0, 512);
        std::fwrite(h, 1, 512, f);
        std::fwrite(h, 1, 512, f);
        std::fclose(f);
    }
    ~Package() { unlink(path.c_str()); }
};

// The package is a function-local static, written on first use before any timed loop starts, and
// its destructor deletes the file at program exit.
const Package& package() {
    static Package p;
    return p;
}

void BM_MountAndIndexPackage(benchmark::State& state) {
    const std::string& path = package().path;
    for (auto _ : state) {
        ResourceStore store;
        store.addResourcePackage("main", path.c_str());
        benchmark::DoNotOptimize(store.getMounts().find("main"));
    }
    // The items rate counts members indexed, not mounts.
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
    state.SetLabel("items = members");
}
BENCHMARK(BM_MountAndIndexPackage)->Unit(benchmark::kMillisecond);

void BM_LookupMember(benchmark::State& state) {
    ResourceStore store;
    store.addResourcePackage("main", package().path.c_str());
    const MountLocation& loc = store.getMounts().find("main")->value.locations[0];
    std::vector<String> names;
    for (int i = 0; i < kMembers; ++i) names.push_back(memberName(i).c_str());
    // Resources are slices of the mapping: nothing is copied.
    RefPtr<Resource> probe = store.open("main", names[123]);
    // The resource's data pointer must lie within [mapping, mapping + mappingSize). Otherwise the
    // lookup timing would include a copy.
    if (!probe || probe->getData() < loc.mapping || probe->getData() >= loc.mapping + loc.mappingSize) {
        state.SkipWithError("resource does not point into the package mapping");
        return;
    }
    probe.reset();
    size_t i = 0;
    for (auto _ : state) {
        RefPtr<Resource> r = store.open("main", names[i]);
        benchmark::DoNotOptimize(r->getData());
        // Lookups cycle through all 10,000 names in order, wrapping to 0.
        i = (i + 1) % names.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupMember);

// The engine's lookup: "localized/<fr>/", "localized/en/", then the path.
void BM_LocalizedLookupFallingBackToPlain(benchmark::State& state) {
    ResourceStore store;
    store.addResourcePackage("main", package().path.c_str());
    std::vector<String> names;
    for (int i = 0; i < kMembers; ++i) names.push_back(memberName(i).c_str());
    size_t i = 0;
    String fr("fr");
    String main("main");
    for (auto _ : state) {
        // The package holds no localized members, so every call misses both language prefixes
        // before finding the plain path.
        RefPtr<Resource> r = store.getResource(main, names[i], fr);
        benchmark::DoNotOptimize(r->getData());
        i = (i + 1) % names.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LocalizedLookupFallingBackToPlain);

}  // namespace
