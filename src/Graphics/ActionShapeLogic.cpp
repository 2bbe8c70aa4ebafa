/*
 * Binds an ActionShape from the graphics engine to messages on the board. deSerialize reads the
 * names, looks up the shape and an optional terrain, and then registers one observer per message
 * under the prefix. Each lambda captures the shape pointer and calls it directly. Positions and
 * directions arrive as two floats parsed from the message text, with their height taken from the
 * terrain when one is found. A Goto hands the shape a completion callback that posts
 * prefix:Arrived to the board.
 */
#include "Graphics/ActionShapeLogic.h"

#include <cstdio>

#include "Graphics/ActionShape.h"
#include "Graphics/Terrain.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "Vec2f"
#include "core/Log.h"
#include "core/TreeVisitor.h"

namespace {

// Two numbers "x y" of the message's text; false when fewer are there,
// after a line that says which twin could not read which point.
bool readPair(const Message* m, const String& twin, const char* what, float& x, float& y) {
    const String text = m->value.toString();
    // Text after the two numbers is ignored; text with only one number returns 1 here and counts
    // as a failure.
    if (std::sscanf(text.c_str(), "%f %f", &x, &y) == 2) return true;
    logError("%s is unable to parse %s from %s", twin.c_str(), what, text.c_str());
    return false;
}

}  // namespace

int ActionShapeLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    readNameAndTarget(v);
    v.attr("terrain", &terrain);
    v.attr("prefix", &prefix);
    // Without a logic engine the shape counts as not found: the same line,
    // the same failure.
    ActionShape* shape = find<ActionShape>(logic ? graphics : nullptr, target, "Unable to find ActionShape %s");
    // Returning here comes before attach, so a missing shape leaves no observer registered.
    if (!shape) return 1;
    attach(logic);
    MessageBoard* board = messageBoard();
    // When no terrain is found, ground is null, no AtNewLevel observer is added, and heightAt
    // falls back to the shape's own z.
    Terrain* ground = find<Terrain>(graphics, terrain);
    // Without a terrain a point keeps the shape's current height.
    auto heightAt = [shape, ground](float x, float y) {
        return ground ? ground->heightAt(x, y) : shape->getPosition()->z;
    };
    if (ground)
        observe(terrain, "AtNewLevel", [shape, ground](const Message*) {
            const Vec3f p = *shape->getPosition();
            shape->setPosition(Vec3f(p.x, p.y, ground->heightAt(p.x, p.y)));
        });
    // Captured by value, so each lambda keeps the name for its log lines.
    const String twin = name;
    observe(prefix, "SuperReflective", [shape](const Message*) { shape->setSuperReflective(true); });
    observe(prefix, "Action", [shape](const Message* m) { shape->startAction(m->value.toString()); });
    observe(prefix, "StopAction", [shape](const Message* m) { shape->stopAction(m->value.toString()); });
    observe(prefix, "Show", [shape](const Message*) { shape->setVisible(true); });
    observe(prefix, "Hide", [shape](const Message*) { shape->setVisible(false); });
    observe(prefix, "SetPosition", [shape, heightAt, twin](const Message* m) {
        float x, y;
        if (readPair(m, twin, "position", x, y)) shape->setPosition(Vec3f(x, y, heightAt(x, y)));
    });
    observe(prefix, "SetDirection", [shape, heightAt, twin](const Message* m) {
        float x, y;
        if (readPair(m, twin, "direction", x, y)) shape->setDirection(Vec3f(x, y, heightAt(x, y)));
    });
    // Built once, outside the Goto lambda; for example, prefix "Hero" gives "Hero:Arrived". The
    // walk's callback ignores its string argument.
    const String arrived = String::format("%s:Arrived", prefix.c_str());
    observe(prefix, "Goto", [shape, ground, board, arrived, twin](const Message* m) {
        float x, y;
        if (!readPair(m, twin, "position", x, y)) return;
        // ground may be null here and is passed to goTo as it is.
        shape->goTo(Vec2f(x, y), ground, [board, arrived](const String&) { board->post(arrived); });
    });
    return 0;
}
