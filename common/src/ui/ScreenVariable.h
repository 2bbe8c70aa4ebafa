#pragma once
// ScreenVariable: chooses a value for a named system property ("setting")
// and messages to post from the facts of the screen: orientation, aspect
// ratio, shorter side in pixels, the GL context's shader level, the host's
// operating system ("device.os") and named "semaphore" messages. Attributes
// of other objects that refer to the property follow the chosen value.
//
// It looks at the screen in the first render pass of every frame (four
// integer compares) and evaluates when the facts changed, after
// "game:did-reset" and when one of its semaphores is posted. An evaluation
// passes the element's own condition (the gate), then writes the first
// matching "Calc" (shorter side times "minSideMult" over the viewport
// scale), then the first matching "Cond" ("to", overriding the calc), else
// the "Default"; it posts the chosen "tx" and the element's "tx".
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/RenderCallback.h"

class PropertyTable;

class ScreenVariable : public LogicBase, public RenderCallback {
public:
    struct Cond {
        int orientation = 0;  // 0 any, 1 landscape, 2 portrait
        String aspect;
        float aspectValue = 0.0f;
        int aspectKey = 0;  // ratio x 10, 0 any
        int minSide = 0;
        int shaderLevel = -1;
        String device;
        String tx;
        String to;
        String semaphore;
    };
    struct Calc : Cond {
        float minSideMult = 0.0f;
    };

    ScreenVariable() = default;
    ~ScreenVariable() override;
    ScreenVariable(const ScreenVariable&) = delete;
    ScreenVariable& operator=(const ScreenVariable&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, PhysicsEngine* physics, LogicEngine* logic,
                    TreeVisitor& v, bool flag) override;
    void lateUpdate() override {}
    void renderCallback(int pass, RenderInfo& info) override;

    void parse_condition(TreeVisitor& v, Cond& cond);
    void evaluate(int aspectKey, int minSide, int orientation, int shaderLevel, float scale);
    bool testCond(int aspectKey, int minSide, int orientation, int shaderLevel, const Cond& cond);

    PropertyTable* properties = nullptr;
    LogicEngine* engine = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    String name;
    String setting;
    String tx;
    int lastOrientation = 0;
    int lastAspectKey = 0;
    int lastMinSide = 0;
    int lastShaderLevel = 0;
    float lastScale = 0.0f;
    Cond own;
    Vector<Cond, 10> conds;
    String defaultTo;
    String defaultTx;
    Vector<Calc, 10> calcs;
    bool debug = false;

private:
    void onReset();
    void onSemaphore();
    bool semaphoreHolds(const String& semaphore);
    void setProperty(const String& value);
    void postText(const String& text);
};
