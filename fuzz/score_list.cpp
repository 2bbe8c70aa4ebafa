// Score server replies through the score list: the first two bytes choose
// the HTTP status (200 most of the time) and a local score, the rest is the
// body. The reply is read, the local row placed and the rows built from a
// small template into a QuadGraphics without GL; a row touch is tried on
// every row name the build made.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Logic/LogicEngine.h"
#include "ScoreList.h"
#include "String"
#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "system/Profiler.h"
#include "system/System.h"

namespace {

// The row template served as scenes/item.xml: each row is an interactive item box aligned below
// the previous row's box, plus a text quad whose text is built from "@{...}" fields.
const char kItem[] =
    "<ScoreItem><Quad name=\"@{item-box}\" interactive=\"1\" color=\"@{color}\" valign=\"Below:@{prev-item-box}\""
    " height=\"0.1\"/><Quad name=\"@{item-model}\" text=\"@{model} @{glinfo} @{score} @{scoreval} @{icon}\"/>"
    "</ScoreItem>";

// Serves the template from static storage; the size drops the terminating zero that sizeof counts.
class ItemResource : public Resource {
public:
    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>(kItem); }
    uint64_t getSize() const override { return sizeof kItem - 1; }
    ResourceOrigin describe() const override { return ResourceOrigin{String("fuzz"), name, 0, sizeof kItem - 1}; }
    String name{"scenes/item.xml"};
};

// Only the path scenes/item.xml resolves, in any package; every other path gives an empty pointer,
// and package changes do nothing.
class FuzzSystem : public System {
public:
    Profiler profiler{this};
    PropertyTable variables;
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return &variables; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        if (path == "scenes/item.xml") return RefPtr<Resource>(new ItemResource());
        return RefPtr<Resource>();
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int status = 200;
    int local = -1;
    if (size >= 2) {
        // The low four bits pick a status: half of the 16 slots are 200, and the rest give -1, 0
        // and other codes.
        static const int statuses[] = {200, 200, 200, 200, 200, 200, 200, 200, -1, 0, 204, 404, 500, 503, 302, 400};
        status = statuses[data[0] & 15];
        // 0xff means no local score; any other byte is multiplied by 37, e.g. 3 gives 111 and 254
        // gives 9398.
        local = data[1] == 0xff ? -1 : int(data[1]) * 37;
        // The two control bytes are skipped so the rest is the body; shorter inputs are the body
        // whole, with status 200 and no local score.
        data += 2;
        size -= 2;
    }
    FuzzSystem system;
    system.pushPackage("ui");
    system.variables.get(String("device.model"))->set(String("<i>box"));
    GraphicsEngine engine(&system, nullptr, "ui");
    LogicEngine logic(&system, "ui");
    QuadGraphics page;
    {
        const char xml[] = "<QuadGraphics name=\"page\"><Quad name=\"score-anchor\"/></QuadGraphics>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), sizeof xml - 1, nullptr, nullptr);
        // A fixed page with a score-anchor quad must always load, so failure aborts.
        if (!v.enter("QuadGraphics") || page.deSerialize(v, false) != 0) abort();
    }
    // Registered so the engine holds the page under the name the list's quadGraphics attribute
    // uses.
    engine.addGraphics(&page);
    {
        ScoreList list;
        const char xml[] = "<ScoreList objectName=\"s\" quadGraphics=\"page\" itemFile=\"item.xml\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), sizeof xml - 1, nullptr, nullptr);
        if (!v.enter("ScoreList")) abort();
        // The cast selects the LogicBase form of deSerialize, which takes the system and both
        // engines.
        if (static_cast<LogicBase&>(list).deSerialize(&system, nullptr, &engine, nullptr, &logic, v, false) != 0)
            abort();
        // Posted and dispatched before the reply is read, so the local score is already delivered.
        if (local >= 0)
            logic.getMessageBoard()->post(String("setting:score_last")).setString(String::format("%d", local));
        logic.getMessageBoard()->dispatch();
        list.onReply(status, String(reinterpret_cast<const char*>(data), 0, size));
        // At most kMaxResults entries plus one are allowed; more aborts.
        if (list.entries.size() > ScoreList::kMaxResults + 1) abort();
        for (const RefPtr<QuadGraphics::Quad>& q : list.rowQuads) {
            // A name that maps to an index must name an existing entry; a negative index is
            // skipped.
            long i = ScoreList::rowIndexOf(q->name);
            if (i >= 0 && size_t(i) >= list.entries.size()) abort();
            list.handleTouch(0, 0, 1, nullptr, &q->name, 0.0f, 0.0f, 1, 0);
        }
        logic.getMessageBoard()->dispatch();
    }
    // The engine outlives the page, so the page is removed before it is destroyed.
    engine.removeGraphics(&page);
    return 0;
}
