#pragma once
// Animation: when its "event" message arrives, drives numbers over a run of
// "duration" seconds: float attributes that graphics objects bound with
// varAttr (a quad's offset, size or opacity), written through variable
// accessors, or system properties ("variable"). Each "Anim" child (or the
// element itself when it has none) is one entry; the element's attributes
// are every entry's defaults.
//
// An entry computes its value on every logic update of the run, in one of
// three modes:
// - key frames ("keyFrames"): a list of values, evenly spaced over the run,
//   or placed at "keyTimes" (seconds) or "keys" (fractions of the run); a
//   value may be "c" (the target's value at the start), "i" (its value at
//   load), "w" or "h" (the screen's width or height, "w" in layout units
//   for a quad);
// - increments ("inc", optionally modulo "mod"): one step per update;
// - from-to: "from" (default: the target's value at the start) to "to",
//   "toFloat" (a text that may follow a property) or the start message's
//   value.
// Between values the "ease" curve applies ("linear", "in", "out", else a
// smooth step). At the end of a run "tx" is posted; "repeat" runs again,
// "rxCancel" stops, "reset" writes the start values at once.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/RenderCallback.h"
#include "Logic/Timer.h"
#include "core/Variable.h"

class GraphicsBase;

class Animation : public LogicBase, public RenderCallback {
public:
    // One driven value.
    struct Anim {
        String target;
        String element;
        GraphicsBase* graphics = nullptr;
        String attribute;
        String variable;
        String ease;
        bool fromCurrent = false;
        bool toFromMessage = false;
        bool fromSet = false;
        bool toSet = false;
        bool incSet = false;
        float current = 0.0f;
        float from = 0.0f;
        float to = 0.0f;
        String toFloat;
        float inc = 0.0f;
        float mod = 0.0f;
        bool debug = false;
        bool usesStartValue = false;
        bool usesInitial = false;
        float initial = 0.0f;
        float startValue = 0.0f;
        Vector<String, 10> keyFrames;
        Vector<float, 10> keyValues;
        Vector<float, 10> keyTimes;
        Vector<float, 10> keys;
        RefPtr<VariableAccessor> accessor;
    };

    Animation() = default;
    ~Animation() override;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // "name", or "anim-" followed by the event names joined with '-'.
    String getName() override;
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v,
                    bool loadOnly) override;
    void lateUpdate() override {}
    // Pass 0: keeps the screen's size and scale for "w" and "h".
    void renderCallback(int pass, RenderInfo& info) override;

    void onEvent(const Message* m);
    void onReset(const Message* m);
    void onProgress(float progress);
    void onDone();

    // Reads the entry attributes of the current element into anim; an
    // absent attribute keeps the entry's value.
    void readAnim(Anim& anim, TreeVisitor& v, bool loadOnly);
    // Finds the entry's graphics and accessor and appends it.
    void addAnim(const RefPtr<Anim>& anim, TreeVisitor& v, bool loadOnly, GraphicsEngine* engine);
    void buildKeyValues(Anim& anim);
    static float ease(const String& name, float x);

    System* system = nullptr;
    LogicEngine* logicEngine = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    RefPtr<Timer> timer;
    bool running = false;
    String name;
    Vector<String, 10> events;
    Vector<String, 10> rxCancel;
    Vector<String, 10> tx;
    float duration = 1.0f;
    bool repeat = false;
    bool cancelRequested = false;
    int screenWidth = 0;
    int screenHeight = 0;
    float screenScale = 1.0f;
    bool needsScreenSize = false;
    Vector<RefPtr<Anim>, 10> anims;

private:
    // The value of one key value text.
    float keyValue(const Anim& anim, const String& text) const;
    // The entry's value at progress p of the run.
    float valueAt(Anim& anim, float p);
    void write(Anim& anim);
    bool isEvent(const String& n) const;
};
