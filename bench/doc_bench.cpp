// Document parsing speed: a generated scene-like XML document and a reply-like
// JSON document of about 20 MB each, parsed in place by QuickXmlDocument; the
// XML also by pugixml's in-place parse (default and minimal options) and the
// JSON by RapidJSON's in-situ parse, in the same run. Figures are bytes per
// second of source text; `heap_per_byte` is the heap a parsed document holds
// per byte of text (the text itself not counted; a large document's blocks
// mapped on their own counted whole).
//
// The *_fresh figures parse once in a new process (this program started
// again with --parse-once), whose heap has never grown: every page the
// parser touches is new to the process. The time is the child's CPU time
// (user and system) for the parse alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "String"
#include "Vector"
#include "core/QuickXmlDocument.h"

namespace {

const size_t kTarget = 20u << 20;

void append(String& text, const String& piece) { text.append(piece.c_str(), piece.length()); }

// Scenes: groups of objects with a handful of attributes each, a few nested
// parameter elements, comments and an occasional escaped character.
const String& xmlText() {
    static String text;
    if (!text.isEmpty()) return text;
    text += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scene name=\"bench\" version=\"3\">\n";
    for (int g = 0; text.length() < kTarget; ++g) {
        append(text, String::format("  <group name=\"group%d\" visible=\"true\">\n    <!-- group %d -->\n", g, g));
        for (int o = 0; o < 40; ++o) {
            append(text, String::format("    <object name=\"obj%d_%d\" type=\"Mesh\" mesh=\"meshes/rock%d.mesh\" "
                                        "position=\"%d.5 %d.25 -%d.0\""
                                        " scale=\"1.0 1.0 1.0\" opacity=\"@{fade|0.75}\">\n",
                                        g, o, o % 7, o, g % 100, o * 3));
            text += "      <param name=\"color\" value=\"0.2 0.4 0.6 1.0\"/>\n";
            append(text, String::format("      <param name=\"label\" value=\"Rock &amp; stone %d\"/>\n", o));
            text += "      <material shader=\"shaders/lit\" texture=\"textures/rock.ktx\"/>\n    </object>\n";
        }
        text += "  </group>\n";
    }
    text += "</scene>\n";
    return text;
}

// Score-list replies: an array of entries with strings, numbers and a
// nested device object; some strings carry escapes.
const String& jsonText() {
    static String text;
    if (!text.isEmpty()) return text;
    text += "{\"status\": \"ok\", \"count\": 123456, \"entries\": [";
    for (int e = 0; text.length() < kTarget; ++e) {
        if (e) text += ", ";
        append(text,
               String::format(
                   "{\"rank\": %d, \"score\": \"%d-%d\", \"name\": \"player %d\", \"delta\": -%d, \"verified\": true,"
                   " \"note\": null, \"device\": {\"model\": \"Laptop \\\"Pro\\\" %d\", \"gpu\": \"Mesa Intel(R) "
                   "Graphics\","
                   " \"os\": \"Linux 6.1\", \"res\": \"1920x1080\"}, \"tags\": [\"a\", \"b\", \"c\"]}",
                   e, e % 90, e % 17, e, e % 50, e % 9));
    }
    text += "]}";
    return text;
}

// Bytes the C library's heap has handed out and not taken back, mapped
// blocks included.
size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void reportHeap(benchmark::State& state, size_t before, size_t after, size_t textLength) {
    state.counters["heap_per_byte"] = double(after - before) / double(textLength);
}

// A private copy of the text per run: the parsers work in place.
struct Buffer {
    Vector<char, 1> bytes;
    explicit Buffer(const String& s) {
        bytes.resize(s.length() + 1);
        std::memcpy(bytes.data, s.c_str(), s.length() + 1);
    }
    void refill(const String& s) { std::memcpy(bytes.data, s.c_str(), s.length() + 1); }
};

// The document's large blocks, mapped outside the C library's heap.
size_t largeBlockBytes(const QuickXmlDocument& doc) {
    size_t bytes = 0;
    for (int nodes : doc.pool.blockNodes)
        if (nodes == QuickXmlNodePool::LargeNodeBlock) bytes += QuickXmlStorage::LargeBlockBytes;
    for (const QuickXmlArena::Block& b : doc.arena.blocks)
        if (b.large) bytes += b.size;
    return bytes;
}

void quickXml(benchmark::State& state, const String& text, int format) {
    size_t before = 0, after = 0;
    for (auto _ : state) {
        before = heapInUse();
        QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(text.c_str()), text.length(), format, 0);
        after = heapInUse() + largeBlockBytes(doc);
        if (doc.state() != QuickXmlDocument::Complete) state.SkipWithError("document did not parse");
        benchmark::DoNotOptimize(doc.root());
    }
    reportHeap(state, before, after, text.length());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.length()));
}

void BM_QuickXml_Xml(benchmark::State& state) { quickXml(state, xmlText(), QuickXmlDocument::Xml); }
BENCHMARK(BM_QuickXml_Xml)->Unit(benchmark::kMillisecond);

void pugiXml(benchmark::State& state, unsigned options) {
    const String& text = xmlText();
    Buffer buf(text);
    size_t before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buf.refill(text);
        state.ResumeTiming();
        before = heapInUse();
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer_inplace(buf.bytes.data, text.length(), options);
        after = heapInUse();
        if (!r) state.SkipWithError("pugixml did not parse");
        benchmark::DoNotOptimize(doc.first_child());
    }
    reportHeap(state, before, after, text.length());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.length()));
}

void BM_pugixml_Xml_default(benchmark::State& state) { pugiXml(state, pugi::parse_default); }
BENCHMARK(BM_pugixml_Xml_default)->Unit(benchmark::kMillisecond);

void BM_pugixml_Xml_minimal(benchmark::State& state) { pugiXml(state, pugi::parse_minimal); }
BENCHMARK(BM_pugixml_Xml_minimal)->Unit(benchmark::kMillisecond);

void BM_QuickXml_Json(benchmark::State& state) { quickXml(state, jsonText(), QuickXmlDocument::Json); }
BENCHMARK(BM_QuickXml_Json)->Unit(benchmark::kMillisecond);

void BM_RapidJson_Json_insitu(benchmark::State& state) {
    const String& text = jsonText();
    Buffer buf(text);
    size_t before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buf.refill(text);
        state.ResumeTiming();
        before = heapInUse();
        rapidjson::Document doc;
        doc.ParseInsitu(buf.bytes.data);
        after = heapInUse();
        if (doc.HasParseError()) state.SkipWithError("RapidJSON did not parse");
        benchmark::DoNotOptimize(doc.IsObject());
    }
    reportHeap(state, before, after, text.length());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.length()));
}
BENCHMARK(BM_RapidJson_Json_insitu)->Unit(benchmark::kMillisecond);

// ---- One parse in a fresh process

enum class Peer { QuickXmlXml, PugiXml, QuickXmlJson, RapidJson };
const char* const peerNames[] = {"quickxml-xml", "pugixml-xml", "quickxml-json", "rapidjson-json"};

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The child: reads the text into pages of its own (mapped outside the heap
// and touched before the clock starts), parses it once and prints the CPU
// seconds the parse took. Returns the exit status.
int parseOnce(const char* peerName, const char* path) {
    int peer = -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(peerName, peerNames[i]) == 0) peer = i;
    int fd = open(path, O_RDONLY);
    off_t length = fd >= 0 ? lseek(fd, 0, SEEK_END) : -1;
    if (peer < 0 || length <= 0) return 2;
    char* bytes = static_cast<char*>(
        mmap(nullptr, size_t(length) + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (bytes == MAP_FAILED || pread(fd, bytes, size_t(length), 0) != length) return 2;
    close(fd);
    bytes[length] = 0;
    const uint8_t* u = reinterpret_cast<const uint8_t*>(bytes);

    bool ok = false;
    double start = cpuSeconds();
    switch (Peer(peer)) {
        case Peer::QuickXmlXml: {
            QuickXmlDocument doc(u, size_t(length), QuickXmlDocument::Xml, 0);
            ok = doc.state() == QuickXmlDocument::Complete;
            start = cpuSeconds() - start;
            break;
        }
        case Peer::QuickXmlJson: {
            QuickXmlDocument doc(u, size_t(length), QuickXmlDocument::Json, 0);
            ok = doc.state() == QuickXmlDocument::Complete;
            start = cpuSeconds() - start;
            break;
        }
        case Peer::PugiXml: {
            pugi::xml_document doc;
            ok = bool(doc.load_buffer_inplace(bytes, size_t(length), pugi::parse_default));
            start = cpuSeconds() - start;
            break;
        }
        case Peer::RapidJson: {
            rapidjson::Document doc;
            doc.ParseInsitu(bytes);
            ok = !doc.HasParseError();
            start = cpuSeconds() - start;
            break;
        }
    }
    if (!ok) return 1;
    std::printf("%.9f\n", start);
    return 0;
}

// The texts as files for the child processes, written once.
struct TextFiles {
    char dir[64] = "/tmp/kv_bench_doc.XXXXXX";
    String xml, json;
    bool ready = false;

    static bool write(const String& path, const String& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = std::fwrite(text.c_str(), 1, text.length(), f) == text.length();
        return std::fclose(f) == 0 && ok;
    }
    TextFiles() {
        if (!mkdtemp(dir)) return;
        xml = String::format("%s/scene.xml", dir);
        json = String::format("%s/reply.json", dir);
        ready = write(xml, xmlText()) && write(json, jsonText());
    }
    ~TextFiles() {
        unlink(xml.c_str());
        unlink(json.c_str());
        rmdir(dir);
    }
};

void fresh(benchmark::State& state, Peer peer) {
    static TextFiles files;
    bool isXml = peer == Peer::QuickXmlXml || peer == Peer::PugiXml;
    const String& path = isXml ? files.xml : files.json;
    size_t length = isXml ? xmlText().length() : jsonText().length();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (!files.ready || n <= 0) {
        state.SkipWithError("no text files or no program path");
        return;
    }
    self[n] = 0;
    String command = String::format("'%s' --parse-once %s '%s'", self, peerNames[int(peer)], path.c_str());
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double seconds = 0;
        bool ok = child && std::fscanf(child, "%lf", &seconds) == 1;
        if (child && pclose(child) != 0) ok = false;
        if (!ok) {
            state.SkipWithError("the child did not parse");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

void BM_QuickXml_Xml_fresh(benchmark::State& state) { fresh(state, Peer::QuickXmlXml); }
BENCHMARK(BM_QuickXml_Xml_fresh)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_pugixml_Xml_default_fresh(benchmark::State& state) { fresh(state, Peer::PugiXml); }
BENCHMARK(BM_pugixml_Xml_default_fresh)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_QuickXml_Json_fresh(benchmark::State& state) { fresh(state, Peer::QuickXmlJson); }
BENCHMARK(BM_QuickXml_Json_fresh)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_RapidJson_Json_insitu_fresh(benchmark::State& state) { fresh(state, Peer::RapidJson); }
BENCHMARK(BM_RapidJson_Json_insitu_fresh)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--parse-once") == 0) return parseOnce(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
