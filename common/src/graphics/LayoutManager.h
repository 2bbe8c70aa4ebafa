#pragma once
// LayoutManager: takes the placing of quads away from their QuadGraphics
// and places the quads of several objects together, so that a quad of one
// object can be aligned against a quad of another. One table of solved
// rectangles by quad name serves all targets as the solver's outlet table.
//
// Read from a logic document (element "LayoutManager", attributes "name"
// and "targets", a comma-separated list of QuadGraphics names) after the
// graphics document that holds the targets. In render pass 0 of every frame,
// after the targets' own pass 0, it solves every active quad in dependency
// order (buildLayout) and calls the layout callbacks registered for a quad
// name whenever that quad's rectangle changes.
//
// Other objects find it by name in the logic engine: a scroller registers a
// callback with addLayoutCallback, a list that rebuilt its rows asks for
// buildLayout with a function to run once the new order has been applied.
#include <functional>

#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/RenderCallback.h"
#include "graphics/QuadGraphics.h"
#include "graphics/ScreenLayout.h"

class GraphicsEngine;

class LayoutManager : public LogicBase, public RenderCallback {
public:
    // Called with the new position and size of a quad's rectangle.
    typedef std::function<void(Vec2f, Vec2f)> LayoutCallback;
    typedef std::function<void()> Completion;

    // One quad to place: its owner and the quad itself, held so that a
    // target that drops a quad before the next rebuild leaves nothing
    // dangling (the quad is still placed until then).
    struct LayoutTarget {
        LayoutedBase* owner = nullptr;
        RefPtr<QuadGraphics::Quad> quad;
    };
    typedef Vector<LayoutTarget, 10> TargetList;

    LayoutManager();
    ~LayoutManager() override;
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Reads "name" and "targets", builds the order, registers for the
    // render passes and joins the logic engine. Always 0.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    void lateUpdate() override {}
    // Pass 0: the layout pass. Other passes do nothing.
    void renderCallback(int pass, RenderInfo& info) override;

    // Registers callback for the quad name; releasing the token removes it
    // (also after the manager is gone, when it does nothing). The same
    // function registered twice makes two registrations.
    RegTokenRet addLayoutCallback(const String& quadName, const LayoutCallback& callback);
    // Rebuilds the placing order from the targets' quads (dependency order:
    // every quad after the quads it refers to). The order applies from the
    // next pass 0 on (a rebuild during a pass waits for the next one);
    // completion, when given, runs once after the pass that applied it.
    void buildLayout(const Completion& completion);

    String name;
    Vector<RefPtr<Token>, 10> tokens;
    String targets;
    GraphicsEngine* graphicsEngine = nullptr;
    TargetList layoutTargets;
    Vector<Completion, 10> pendingCalls;
    // One registration: a copy of the function, owned by the table.
    struct CallbackEntry {
        LayoutCallback fn;
    };
    typedef Vector<CallbackEntry*, 10> CallbackList;
    HashMap<String, CallbackList> layoutCallbacks;
    // The last rectangle solved per quad name; the solver's outlet table.
    HashMap<String, Rect> rects;

private:
    // What removal tokens hold: the manager while it lives.
    struct Link {
        LayoutManager* manager;
    };
    RefPtr<Link> link;
    // An order built during a layout pass, applied at the next.
    TargetList nextTargets;
    bool hasNextTargets = false;
    bool inLayoutPass = false;
    // Scratch list of callbacks being called (kept for its storage).
    CallbackList calling;

    void removeLayoutCallback(const String& quadName, CallbackEntry* entry);
    bool isRegistered(const String& quadName, const CallbackEntry* entry) const;
    // The order of the targets' quads and the lines about what is wrong
    // with them.
    void buildOrder(TargetList& order);
};
