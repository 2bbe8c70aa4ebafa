#include "Graphics/ActionShapeLogic.h"

#include <cstdio>

#include "Graphics/ActionShape.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "Vec2f"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"

namespace {

// Two numbers "x y" of the message's text; false when fewer are there.
bool readPair(const Message* m, float& x, float& y) {
    const String text = m->value.toString();
    return std::sscanf(text.c_str(), "%f %f", &x, &y) == 2;
}

}  // namespace

ActionShapeLogic::~ActionShapeLogic() { tokens.clear(); }

int ActionShapeLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    v.attr("name", &name);
    v.attr("target", &target);
    v.attr("terrain", &terrain);
    v.attr("prefix", &prefix);
    ActionShape* shape = dynamic_cast<ActionShape*>(graphics ? graphics->findGraphics(target) : nullptr);
    if (!shape || !logic) {
        logError("Unable to find ActionShape %s", target.c_str());
        return 1;
    }
    MessageBoard* board = logic->getMessageBoard();
    Terrain* ground = dynamic_cast<Terrain*>(terrain.isEmpty() ? nullptr : graphics->findGraphics(terrain));
    // Without a terrain a point keeps the shape's current height.
    auto heightAt = [shape, ground](float x, float y) {
        return ground ? ground->heightAt(x, y) : shape->getPosition()->z;
    };
    if (ground)
        tokens.push_back(board->observe(String::format("%s:AtNewLevel", terrain.c_str()),
                                        makeMessageFnCallback([shape, ground](const Message*) {
                                            const Vec3f p = *shape->getPosition();
                                            shape->setPosition(Vec3f(p.x, p.y, ground->heightAt(p.x, p.y)));
                                        })));
    const char* p = prefix.c_str();
    const String twin = name;
    tokens.push_back(board->observe(String::format("%s:SuperReflective", p), makeMessageFnCallback([shape](const Message*) {
                                        shape->setSuperReflective(true);
                                    })));
    tokens.push_back(board->observe(String::format("%s:Action", p), makeMessageFnCallback([shape](const Message* m) {
                                        shape->startAction(m->value.toString());
                                    })));
    tokens.push_back(board->observe(String::format("%s:StopAction", p), makeMessageFnCallback([shape](const Message* m) {
                                        shape->stopAction(m->value.toString());
                                    })));
    tokens.push_back(board->observe(String::format("%s:Show", p),
                                    makeMessageFnCallback([shape](const Message*) { shape->setVisible(true); })));
    tokens.push_back(board->observe(String::format("%s:Hide", p),
                                    makeMessageFnCallback([shape](const Message*) { shape->setVisible(false); })));
    tokens.push_back(board->observe(
        String::format("%s:SetPosition", p), makeMessageFnCallback([shape, heightAt, twin](const Message* m) {
            float x, y;
            if (!readPair(m, x, y)) {
                logError("%s is unable to parse position from %s", twin.c_str(), m->value.toString().c_str());
                return;
            }
            shape->setPosition(Vec3f(x, y, heightAt(x, y)));
        })));
    tokens.push_back(board->observe(
        String::format("%s:SetDirection", p), makeMessageFnCallback([shape, heightAt, twin](const Message* m) {
            float x, y;
            if (!readPair(m, x, y)) {
                logError("%s is unable to parse direction from %s", twin.c_str(), m->value.toString().c_str());
                return;
            }
            shape->setDirection(Vec3f(x, y, heightAt(x, y)));
        })));
    const String arrived = String::format("%s:Arrived", p);
    tokens.push_back(board->observe(
        String::format("%s:Goto", p), makeMessageFnCallback([shape, ground, board, arrived, twin](const Message* m) {
            float x, y;
            if (!readPair(m, x, y)) {
                logError("%s is unable to parse position from %s", twin.c_str(), m->value.toString().c_str());
                return;
            }
            shape->goTo(Vec2f(x, y), ground, [board, arrived](const String&) { board->post(arrived); });
        })));
    return 0;
}
