// Loads arbitrary bytes as a logic document: every StateMachine and
// MsgForwarder element below the root is read into one logic engine, which
// is then stepped for a few frames with a few messages posted, as a level
// script would run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/MsgForwarder.h"
#include "Logic/StateMachine.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogicEngine engine(nullptr, "fuzz");
    GraphicsEngine graphics(nullptr, nullptr, "fuzz");
    std::vector<std::unique_ptr<LogicBase>> objects;
    {
        QuickXmlTreeVisitor v(data, size, nullptr, nullptr);
        if (v.enterFirstChild() && v.next() && v.enterFirstChild()) {
            int count = 0;
            while (v.next() && count < 64) {
                String name = v.name();
                LogicBase* object = nullptr;
                if (name == "StateMachine")
                    object = new StateMachine();
                else if (name == "MsgForwarder")
                    object = new MsgForwarder();
                if (!object) continue;
                ++count;
                objects.emplace_back(object);
                object->deSerialize(nullptr, nullptr, &graphics, nullptr, &engine, v, false);
            }
        }
    }
    MessageBoard* board = engine.getMessageBoard();
    RenderInfo info;
    const char* posts[] = {"go", "start", "x", "a", "ui:press", "track:checkpoint"};
    for (int frame = 0; frame < 8; ++frame) {
        MessageValue& value = board->post(posts[frame % 6]);
        if (frame & 1) value.appendInt(frame);
        engine.update(true, 0.016f);
        engine.lateUpdate();
        for (size_t i = 0; i < graphics.renderCallbacks.size(); ++i)
            graphics.renderCallbacks[i]->renderCallback(0, info);
    }
    objects.clear();
    return 0;
}
