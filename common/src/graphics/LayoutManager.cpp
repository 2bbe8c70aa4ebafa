/*
 * Places the quads of several QuadGraphics targets together. buildOrder collects each target's
 * quads and sorts them so that every quad follows the quads it refers to. renderCallback then
 * solves each active quad in that order against the shared rects table, and calls the callbacks
 * registered for any quad whose rectangle changed. The layoutCallbacks table owns its entries, and
 * removal tokens reach the manager only through a shared Link that the destructor nulls. A rebuild
 * or completion requested during a pass is deferred to the next pass 0.
 */
#include "graphics/LayoutManager.h"

#include <utility>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

typedef Vector<String, 2> NameList;
typedef HashMap<String, NameList> NameLists;

// Component-wise equality; a NaN on either side counts as a change.
bool sameRect(const Rect& a, const Rect& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.size.x == b.size.x && a.size.y == b.size.y;
}

// Removes only one occurrence, since a quad that refers to the same name twice records two edges.
// For example, if A refers to B both vertically and horizontally, referrers[B] is [A, A], and B
// becomes ready only after both of A's references have been counted down.
void removeFirstOf(NameList& list, const String& value) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) {
            list.removeAt(i);
            return;
        }
    }
}

}  // namespace

LayoutManager::LayoutManager() : link(new Link{this}) {}

LayoutManager::~LayoutManager() {
    // Tokens released later find no manager.
    link->manager = nullptr;
    // The table owns every entry, so they are deleted here; tokens still held elsewhere no longer
    // reach them because of the reset above.
    for (auto& entry : layoutCallbacks)
        for (CallbackEntry* e : entry.value) delete e;
    layoutCallbacks.clear();
    rects.clear();
    pendingCalls.clear();
    layoutTargets.clear();
    nextTargets.clear();
    // Ends the render-callback registration.
    tokens.clear();
}

int LayoutManager::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    graphicsEngine = graphics;
    v.attr("name", &name).attr("targets", &targets);
    // The order is built at once, so the targets must already exist in the graphics engine; a name
    // that is missing or not a QuadGraphics is only logged and skipped.
    buildLayout(Completion());
    if (graphicsEngine) tokens.push_back(graphicsEngine->addRenderCallback(static_cast<RenderCallback*>(this)));
    if (logic) logic->add(this);
    return 0;
}

RegTokenRet LayoutManager::addLayoutCallback(const String& quadName, const LayoutCallback& callback) {
    // A fresh entry for each call lets the token remove exactly this registration by pointer, even
    // when an equal function is registered twice.
    CallbackEntry* entry = new CallbackEntry{callback};
    layoutCallbacks[quadName].push_back(entry);
    RefPtr<Link> l = link;
    String key = quadName;
    return makeRegToken([l, key, entry]() {
        if (l->manager) l->manager->removeLayoutCallback(key, entry);
    });
}

void LayoutManager::removeLayoutCallback(const String& quadName, CallbackEntry* entry) {
    // operator[] creates an empty list for an unknown name. An entry that is no longer listed is
    // neither removed nor deleted, so releasing the same token twice has no further effect.
    CallbackList& list = layoutCallbacks[quadName];
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == entry) {
            list.removeAt(i);
            delete entry;
            return;
        }
    }
}

// Matching by pointer against the live list lets renderCallback skip entries that a callback
// removed, and so deleted, while the copy was being called.
bool LayoutManager::isRegistered(const String& quadName, const CallbackEntry* entry) const {
    if (!layoutCallbacks.contains(quadName)) return false;
    for (const CallbackEntry* e : layoutCallbacks.get(quadName))
        if (e == entry) return true;
    return false;
}

void LayoutManager::renderCallback(int pass, RenderInfo& info) {
    if (pass != 0) return;
    // A deferred order is applied before the due completions are detached. A completion queued by
    // buildLayout during this pass therefore runs only at the end of the next pass, after that
    // pass has applied its order.
    if (hasNextTargets) {
        layoutTargets = std::move(nextTargets);
        nextTargets.clear();
        hasNextTargets = false;
    }
    // Completion functions queued from here on wait for the next pass.
    Vector<Completion, 10> due;
    if (!pendingCalls.empty()) {
        due = std::move(pendingCalls);
        pendingCalls.clear();
    }

    ScreenLayout::Screen screen;
    screen.pixelWidth = info.screenWidth();
    screen.pixelHeight = info.screenHeight();
    screen.width = info.aspectFactors()[0];
    screen.height = info.aspectFactors()[1];
    const float s = info.screenScale();

    // A rebuild requested by a callback goes to nextTargets, so this walk
    // stays on the order it started with.
    inLayoutPass = true;
    for (size_t i = 0; i < layoutTargets.size(); ++i) {
        LayoutTarget& target = layoutTargets[i];
        QuadGraphics::Quad& quad = *target.quad;
        if (!target.owner->isLayoutActive(quad)) continue;
        // For example, an owner factor of 0.5 with a screen scale of 2 gives a scale of 1.
        screen.scale = target.owner->getLayoutScale(s) * s;
        ScreenLayout::Result result;
        result.rect = Rect();
        ScreenLayout::solve(quad, screen, rects, result);
        // On a name's first solve, operator[] inserts a default Rect, so callbacks fire unless the
        // result equals that default. The owner receives the result on every pass, but callbacks
        // run only on a change.
        Rect& stored = rects[quad.name];
        target.owner->setLayoutResult(quad, result);
        if (sameRect(result.rect, stored)) continue;
        stored = result.rect;
        if (!layoutCallbacks.contains(quad.name)) continue;
        // Callbacks may register or release callbacks: call a copy of the
        // list, skipping entries released meanwhile.
        const String quadName = quad.name;
        calling = layoutCallbacks.get(quadName);
        for (size_t k = 0; k < calling.size(); ++k) {
            CallbackEntry* e = calling[k];
            if (isRegistered(quadName, e)) e->fn(result.rect.position, result.rect.size);
        }
        // resize(0) keeps the storage of the member list for the next change.
        calling.resize(0);
    }
    inLayoutPass = false;
    for (size_t i = 0; i < due.size(); ++i) due[i]();
}

void LayoutManager::buildLayout(const Completion& completion) {
    // The completion is queued even when the rebuild is deferred. Several rebuilds in one pass
    // leave only the last order in nextTargets.
    if (completion) pendingCalls.push_back(completion);
    if (inLayoutPass) {
        nextTargets.clear();
        buildOrder(nextTargets);
        hasNextTargets = true;
        return;
    }
    layoutTargets.clear();
    nextTargets.clear();
    hasNextTargets = false;
    buildOrder(layoutTargets);
}

void LayoutManager::buildOrder(TargetList& order) {
    TargetList collected;
    // An empty targets string gives an empty order.
    if (!targets.isEmpty()) {
        Vector<String> names = targets.split(',');
        for (const String& targetName : names) {
            GraphicsBase* found = graphicsEngine ? graphicsEngine->findGraphics(targetName) : nullptr;
            QuadGraphics* target = dynamic_cast<QuadGraphics*>(found);
            if (!target) {
                logError("LayoutManager[%s]: Cannot find quadgraphics \"%s\"", name.c_str(), targetName.c_str());
                continue;
            }
            // Each build refills quadsByName from quads and marks the target as layout-managed.
            target->quadsByName.clear();
            for (RefPtr<QuadGraphics::Quad>& q : target->quads) target->quadsByName.set(q->name, q.get());
            target->layoutManaged = true;
            for (RefPtr<QuadGraphics::Quad>& q : target->quads) {
                LayoutTarget t;
                t.owner = target;
                t.quad = q;
                collected.push_back(t);
            }
        }
    }

    // Quad names to their place in collected (the last of a name wins),
    // and the references between names both ways.
    HashMap<String, size_t> nameTable;
    NameLists referrers, references;
    for (size_t i = 0; i < collected.size(); ++i) {
        const ScreenLayout& layout = *collected[i].quad;
        const String& n = layout.name;
        // A duplicate name is logged, and the later quad replaces the earlier one in nameTable.
        // The earlier quad is never placed: with two quads named a at 0 and 2, order holds one of
        // them and the count check at the end reports the difference.
        if (nameTable.contains(n)) logError("LayoutManager: Name collision! \"%s\"", n.c_str());
        nameTable.set(n, i);
        // Each edge goes from n to a name it refers to, whether through a vertical or horizontal
        // entry or through clippedBy.
        auto edge = [&](const String& r) {
            referrers[r].push_back(n);
            references[n].push_back(r);
        };
        for (const LayoutEntry& e : layout.vertical)
            if (!e.reference.isEmpty()) edge(e.reference);
        for (const LayoutEntry& e : layout.horizontal)
            if (!e.reference.isEmpty()) edge(e.reference);
        if (!layout.clippedBy.isEmpty()) edge(layout.clippedBy);
    }

    // Names nothing refers to first; taking a name frees the names it
    // refers to once all their referrers are taken. Reversed, every quad
    // comes after the quads it refers to.
    NameList ready, visitOrder;
    for (auto& entry : nameTable)
        if (!referrers.contains(entry.key) || referrers.get(entry.key).empty()) ready.push_back(entry.key);
    while (!ready.empty()) {
        String x = ready.pop();
        visitOrder.push_back(x);
        if (!references.contains(x)) continue;
        for (const String& r : references.get(x)) {
            NameList& list = referrers[r];
            removeFirstOf(list, x);
            // A name that is referred to but has no quad also becomes ready; it reaches visitOrder
            // and is logged below as not found.
            if (list.empty()) ready.push_back(r);
        }
    }
    // For example, if A refers to B, A is visited first and then frees B, so visitOrder is [A, B]
    // and the reversed walk places B before A.
    for (size_t i = visitOrder.size(); i-- > 0;) {
        const String& x = visitOrder[i];
        if (nameTable.contains(x)) {
            order.push_back(collected[nameTable.get(x)]);
            // Erasing each placed name leaves in nameTable only the quads that were never visited.
            nameTable.erase(x);
        } else {
            logError("LayoutManager[%s]: cannot find \"%s\"", name.c_str(), x.c_str());
        }
    }
    // What is left lies on a cycle or is reached only through one: placed
    // last, reading the rectangles of the previous frame where needed.
    for (auto& entry : nameTable) {
        logError("WARNING: circual dependency detected for \"%s\"", entry.key.c_str());
        order.push_back(collected[entry.value]);
    }
    // The counts differ when duplicate names dropped quads from the order.
    if (order.size() != collected.size())
        logError("LayoutManager: inconsistency detected! [layoutTargets %d] [targets %d]", int(order.size()),
                 int(collected.size()));
}
