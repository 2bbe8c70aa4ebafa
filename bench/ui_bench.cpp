// The interface's logic objects, on objects read without a GL context.
// Figures:
//   BM_ScoreListRebuild  a reply of 1,000 results read and its rows built
//                        (five quads a row from the package's template) into a
//                        QuadGraphics, the previous rows removed; the goal
//                        is 50 ms.
//   BM_ScrollerStep      one step of a page scroller settling over a page of
//                        1,000 quads (the content measured from the quads
//                        each step); the goal is 20 us. allocs_per_step
//                        must be 0: the run stops with an error otherwise
//                        (allocations are not counted in sanitizer builds).
//   BM_AnimationsUpdate  one logic update stepping 1,000 running Animations,
//                        each writing a quad's offset through its variable
//                        accessor; the goal is 0.5 ms. allocs_per_update
//                        must be 0 (checked as for the scroller).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Logic/LogicEngine.h"
#include "MainFolderSystem.h"
#include "ScoreList.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "ui/Animation.h"
#include "ui/PageScroller.h"

namespace {

std::unique_ptr<QuadGraphics> readPage(const std::string& xml) {
    std::unique_ptr<QuadGraphics> page(new QuadGraphics());
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    if (v.enter("QuadGraphics")) page->deSerialize(v, false);
    return page;
}

void BM_ScoreListRebuild(benchmark::State& state) {
    // The package's own row template.
    kvbench::MainFolderSystem system;
    GraphicsEngine engine(&system, nullptr, "ui");
    LogicEngine logic(&system, "ui");
    std::unique_ptr<QuadGraphics> page =
        readPage("<QuadGraphics name=\"page\"><Quad name=\"score-anchor\"/></QuadGraphics>");
    engine.addGraphics(page.get());
    std::string body = "{\"results\": [";
    for (int i = 0; i < 1000; ++i)
        body += std::string(i ? ", " : "") + "{\"model\": \"Device " + std::to_string(i) +
                "\", \"public_name\": \"\", \"category\": \"desktop\", \"dev_id\": " + std::to_string(i) +
                ", \"gl_vendor\": \"Vendor\", \"gl_renderer\": \"Renderer\", \"median_score\": " +
                std::to_string(100000 - i) + "}";
    body += "]}";
    String reply(body.c_str());
    {
        ScoreList list;
        const char xml[] = "<ScoreList objectName=\"s\" quadGraphics=\"page\" itemFile=\"score_item.xml\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), sizeof xml - 1, nullptr, nullptr);
        v.enter("ScoreList");
        static_cast<LogicBase&>(list).deSerialize(&system, nullptr, &engine, nullptr, &logic, v, false);
        for (auto _ : state) list.onReply(200, reply);
        state.counters["rows"] = double(list.entries.size());
    }
    engine.removeGraphics(page.get());
}
BENCHMARK(BM_ScoreListRebuild)->Unit(benchmark::kMillisecond);

void BM_ScrollerStep(benchmark::State& state) {
    GraphicsEngine engine(nullptr, nullptr, "ui");
    LogicEngine logic(nullptr, "ui");
    std::string xml = "<QuadGraphics name=\"page\"><Quad name=\"view\" float=\"1\" interactive=\"1\"/>";
    for (int i = 0; i < 1000; ++i) xml += "<Quad name=\"r" + std::to_string(i) + "\"/>";
    xml += "</QuadGraphics>";
    std::unique_ptr<QuadGraphics> page = readPage(xml);
    for (size_t i = 0; i < page->quads.size(); ++i) {
        Rect& r = page->quads[i]->layoutResult.rect;
        r.position = Vec2f(0.0f, i == 0 ? 0.1f : 0.1f + 0.05f * float(i - 1));
        r.size = Vec2f(1.0f, i == 0 ? 0.4f : 0.05f);
        page->outlets.set(page->quads[i]->name, r);
    }
    engine.addGraphics(page.get());
    {
        PageScroller scroller;
        const char doc[] = "<PageScroller input=\"page:view\" target=\"page\" snap=\"true\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(doc), sizeof doc - 1, nullptr, nullptr);
        v.enter("PageScroller");
        static_cast<LogicBase&>(scroller).deSerialize(nullptr, nullptr, &engine, nullptr, &logic, v, false);
        scroller.activate();
        long before = kvbench::allocations.load();
        long steps = 0;
        for (auto _ : state) {
            // Settling from well inside the bounds, never stopping.
            scroller.offset = -10.0f;
            scroller.velocity = 1.0f;
            scroller.step(0.0f, 1.0f / 60.0f);
            ++steps;
        }
        long allocated = kvbench::allocations.load() - before;
        state.counters["cpu_per_step"] =
            benchmark::Counter(double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        if (KV_COUNT_ALLOCATIONS) {
            state.counters["allocs_per_step"] = steps ? double(allocated) / double(steps) : 0.0;
            if (allocated != 0) state.SkipWithError("the step allocates");
        }
    }
    engine.removeGraphics(page.get());
}
BENCHMARK(BM_ScrollerStep)->Unit(benchmark::kMicrosecond);

void BM_AnimationsUpdate(benchmark::State& state) {
    const int kAnimations = 1000;
    GraphicsEngine engine(nullptr, nullptr, "ui");
    LogicEngine logic(nullptr, "ui");
    std::string xml = "<QuadGraphics name=\"page\">";
    for (int i = 0; i < kAnimations; ++i) xml += "<Quad name=\"q" + std::to_string(i) + "\" offsetX=\"0\"/>";
    xml += "</QuadGraphics>";
    std::unique_ptr<QuadGraphics> page(new QuadGraphics());
    {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, engine.variables());
        if (v.enter("QuadGraphics")) page->deSerialize(v, false);
    }
    engine.addGraphics(page.get());
    {
        // Long runs of the three kinds of entry: from-to, key frames and
        // increments. The document's numbers are plain decimals (it reads
        // no exponent: "1e6" would be a run of 1 s, over before the
        // measured updates). 100,000 s outlasts every measured update and
        // keeps a step (1/60 s) above the float progress's resolution.
        const char* const kinds[] = {"from=\"0\" to=\"1\" ease=\"out\"",
                                     "keyFrames=\"0 1 0.5\" keyTimes=\"0 50000 100000\"", "inc=\"1\" mod=\"360\""};
        std::vector<std::unique_ptr<Animation>> animations;
        for (int i = 0; i < kAnimations; ++i) {
            std::string doc = "<Animation event=\"go\" duration=\"100000\" target=\"page:q" + std::to_string(i) +
                              "\" attribute=\"offsetX\" " + kinds[i % 3] + "/>";
            QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), nullptr, nullptr);
            v.enter("Animation");
            animations.emplace_back(new Animation());
            static_cast<LogicBase&>(*animations.back())
                .deSerialize(nullptr, nullptr, &engine, nullptr, &logic, v, false);
        }
        logic.getMessageBoard()->post(String("go"));
        logic.update(true, 0.0f);
        logic.update(true, 1.0f / 60.0f);
        // The offsets before the measured updates, copied before the count
        // starts (the copy's own allocations are not the update's).
        std::vector<float> start;
        for (RefPtr<QuadGraphics::Quad>& q : page->quads) start.push_back(q->offset.x);
        long before = kvbench::allocations.load();
        long updates = 0;
        for (auto _ : state) {
            logic.update(true, 1.0f / 60.0f);
            ++updates;
        }
        long allocated = kvbench::allocations.load() - before;
        // Every entry is still running at the end: one more update (not
        // measured) writes a new value into every quad.
        for (size_t i = 0; i < page->quads.size(); ++i) start[i] = page->quads[i]->offset.x;
        logic.update(true, 1.0f / 60.0f);
        int moved = 0;
        for (size_t i = 0; i < page->quads.size(); ++i) moved += page->quads[i]->offset.x != start[i] ? 1 : 0;
        if (moved != kAnimations) state.SkipWithError("entries stopped before the end of the measured updates");
        state.counters["moved"] = double(moved);
        state.counters["cpu_per_update"] =
            benchmark::Counter(double(updates), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        if (KV_COUNT_ALLOCATIONS) {
            state.counters["allocs_per_update"] = updates ? double(allocated) / double(updates) : 0.0;
            if (allocated != 0) state.SkipWithError("the update allocates");
        }
    }
    engine.removeGraphics(page.get());
}
BENCHMARK(BM_AnimationsUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
