// Document parsing speed: a generated scene-like XML document and a reply-like
// JSON document of about 20 MB each, parsed in place by QuickXmlDocument; the
// XML also by pugixml's in-place parse (default and minimal options) in the
// same run. Figures are bytes per second of source text.
#include <benchmark/benchmark.h>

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
            append(text, String::format(
                "    <object name=\"obj%d_%d\" type=\"Mesh\" mesh=\"meshes/rock%d.mesh\" position=\"%d.5 %d.25 -%d.0\""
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
        append(text, String::format(
            "{\"rank\": %d, \"score\": \"%d-%d\", \"name\": \"player %d\", \"delta\": -%d, \"verified\": true,"
            " \"note\": null, \"device\": {\"model\": \"Laptop \\\"Pro\\\" %d\", \"gpu\": \"Mesa Intel(R) Graphics\","
            " \"os\": \"Linux 6.1\", \"res\": \"1920x1080\"}, \"tags\": [\"a\", \"b\", \"c\"]}",
            e, e % 90, e % 17, e, e % 50, e % 9));
    }
    text += "]}";
    return text;
}

// Both texts are made before any figure is taken.
const bool kTextsReady = xmlText().length() > 0 && jsonText().length() > 0;

// A private copy of the text per run: the parsers work in place.
struct Buffer {
    Vector<char, 1> bytes;
    explicit Buffer(const String& s) {
        bytes.resize(s.length() + 1);
        std::memcpy(bytes.data, s.c_str(), s.length() + 1);
    }
    void refill(const String& s) { std::memcpy(bytes.data, s.c_str(), s.length() + 1); }
};

void BM_QuickXml_Xml(benchmark::State& state) {
    const String& text = xmlText();
    for (auto _ : state) {
        QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(text.c_str()), text.length(), QuickXmlDocument::Xml, 0);
        if (doc.state() != QuickXmlDocument::Complete) state.SkipWithError("xml did not parse");
        benchmark::DoNotOptimize(doc.root());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.length()));
}
BENCHMARK(BM_QuickXml_Xml)->Unit(benchmark::kMillisecond);

void pugiXml(benchmark::State& state, unsigned options) {
    const String& text = xmlText();
    Buffer buf(text);
    for (auto _ : state) {
        state.PauseTiming();
        buf.refill(text);
        state.ResumeTiming();
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer_inplace(buf.bytes.data, text.length(), options);
        if (!r) state.SkipWithError("pugixml did not parse");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.length()));
}

void BM_pugixml_Xml_default(benchmark::State& state) { pugiXml(state, pugi::parse_default); }
BENCHMARK(BM_pugixml_Xml_default)->Unit(benchmark::kMillisecond);

void BM_pugixml_Xml_minimal(benchmark::State& state) { pugiXml(state, pugi::parse_minimal); }
BENCHMARK(BM_pugixml_Xml_minimal)->Unit(benchmark::kMillisecond);

void BM_QuickXml_Json(benchmark::State& state) {
    const String& text = jsonText();
    for (auto _ : state) {
        QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(text.c_str()), text.length(), QuickXmlDocument::Json, 0);
        if (doc.state() != QuickXmlDocument::Complete) state.SkipWithError("json did not parse");
        benchmark::DoNotOptimize(doc.root());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.length()));
}
BENCHMARK(BM_QuickXml_Json)->Unit(benchmark::kMillisecond);

}  // namespace
