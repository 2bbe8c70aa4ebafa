// Reads arbitrary bytes as a scene document of render effects: every
// ShadowMap, ShadowLogic, DeferredEngine and DeferredEngineLogic element
// below the root is created and read as the loader would (graphics objects
// into one graphics engine without GL, logic objects into one logic
// engine), "Dummy" elements give named objects that cast shadows and draw
// deferred channels; then a few frames run with the effects' messages
// posted and shadow-casting lights in the frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Logic/LogicEngine.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/DeferredEngine.h"
#include "graphics/DeferredEngineLogic.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IShadowCaster.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowLogic.h"
#include "graphics/ShadowMap.h"

namespace {

class Dummy : public GraphicsBase, public IShadowCaster, public IDeferredRenderer {
public:
    void render(RenderInfo&) override {}
    String getName() override { return name; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine* engine, TreeVisitor& visitor, bool) override {
        visitor.attr("name", &name);
        engine->addGraphics(this);
        return 0;
    }
    const Vec3f* getPosition() override { return &position; }
    void renderShadow(RenderInfo&) override {}
    void renderDeferredChannel(RenderInfo&, int) override {}
    void renderDeferred(RenderInfo&) override {}

    String name;
    GraphicsInfo info;
    Vec3f position;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogicEngine logic(nullptr, "fuzz");
    GraphicsEngine graphics(nullptr, nullptr, "fuzz");
    std::vector<std::unique_ptr<GraphicsBase>> objects;
    std::vector<std::unique_ptr<LogicBase>> logicObjects;
    std::vector<String> names;
    {
        QuickXmlTreeVisitor v(data, size, nullptr, nullptr);
        if (v.enterFirstChild() && v.next() && v.enterFirstChild()) {
            int count = 0;
            while (v.next() && count < 32) {
                String element = v.name();
                ++count;
                GraphicsBase* object = nullptr;
                if (element == "ShadowMap")
                    object = new ShadowMap();
                else if (element == "DeferredEngine")
                    object = new DeferredEngine();
                else if (element == "Dummy")
                    object = new Dummy();
                if (object) {
                    objects.emplace_back(object);
                    object->initialize(nullptr, nullptr, &graphics, v, false);
                    names.push_back(object->getName());
                    continue;
                }
                LogicBase* twin = nullptr;
                if (element == "ShadowLogic")
                    twin = new ShadowLogic();
                else if (element == "DeferredEngineLogic")
                    twin = new DeferredEngineLogic();
                if (!twin) continue;
                // A twin that fails is discarded, as the loader does.
                if (twin->deSerialize(nullptr, nullptr, &graphics, nullptr, &logic, v, false) == 0) {
                    logicObjects.emplace_back(twin);
                    names.push_back(twin->getName());
                } else {
                    delete twin;
                }
            }
        }
    }
    MessageBoard* board = logic.getMessageBoard();
    RenderInfo info;
    info.setScreen(64, 48, 1.0f);
    std::vector<RefPtr<Light>> lights;
    for (int i = 0; i < 10; ++i) lights.emplace_back(new Light());
    for (int frame = 0; frame < 8; ++frame) {
        for (const String& n : names) {
            board->post(String::format("%s:PrepareForResult", n.c_str())).setString("Ready");
            board->post(String::format("%s:SetMode", n.c_str()))
                .setString(frame & 1 ? "FadingInComposite" : "FadingInChannels");
        }
        MessageValue& activate = board->post(String("Shadow:Activate"));
        if (frame & 1) activate.appendInt(frame & 2);
        info.addLight(lights[size_t(frame)], true);
        logic.update(true, 0.5f);
        for (int pass = 0; pass < 3; ++pass) graphics.renderGraphics(pass, info);
        graphics.animate(0.5f);
    }
    logicObjects.clear();
    for (const auto& o : objects) graphics.removeGraphics(o.get());
    objects.clear();
    return 0;
}
