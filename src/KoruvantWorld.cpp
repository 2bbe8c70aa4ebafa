/*
 * Builds and runs one level: the constructor makes a logic engine and a graphics engine, then a
 * loader tied to both, and loads the level document through that loader. update, render and resize
 * pass straight to the engines, while post and subscribe go to the logic engine's message board.
 * The two queries walk every object in every file the loader holds.
 */
#include "KoruvantWorld.h"

#include "Dashboard.h"
#include "DashboardLogic.h"
#include "EngineObjectLoaders.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageObserver.h"
#include "Logic/StateMachine.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"

KoruvantWorld::KoruvantWorld(System* system, GLStateImpl* context)
    : graphics(nullptr), logic(nullptr), loader(nullptr) {
    // Both engines must exist before the loader is made, because the loader is handed both of
    // them.
    logic = new LogicEngine(system, "KoruvantWorld");
    graphics = new GraphicsEngine(system, context, "");
    renderInfo.setGLContext(context);
    loader = new EngineObjectLoader<LogicBase>(system, graphics, logic);
    // A nonzero load result stores the loader's first failing element in failedElement; a load
    // that succeeds leaves that field untouched.
    if (loader->load("world", "scenes/testlevel.xml", "KoruvantLevel") != 0) failedElement = loader->firstFailure;
}

KoruvantWorld::~KoruvantWorld() {
    // Both light lists (false and true) are emptied first; the loader is then deleted before the
    // engines it was given.
    renderInfo.lights(false).clear();
    renderInfo.lights(true).clear();
    delete loader;
    delete logic;
    delete graphics;
}

void KoruvantWorld::update(float dt) {
    graphics->animate(dt);
    // Graphics animation runs before the logic update, and lateUpdate runs only after every object
    // has had its update.
    logic->update(true, dt);
    logic->lateUpdate();
}

void KoruvantWorld::post(const char* name, const MessageValue& value) {
    MessageValue& posted = logic->getMessageBoard()->post(name);
    posted.words = value.words;
    posted.type = value.type;
}

RegTokenRet KoruvantWorld::subscribe(const String& name, std::function<void(const Message*)> callback) {
    // An empty name returns a default token and never reaches the board.
    if (name.isEmpty()) return RegTokenRet();
    return logic->getMessageBoard()->observe(name, makeMessageFnCallback(std::move(callback)));
}

void KoruvantWorld::resize(int width, int height, float scale) {
    renderInfo.setScreen(width, height, scale);
    graphics->notifyResize(renderInfo);
}

void KoruvantWorld::render(int pass) { graphics->renderGraphics(pass, renderInfo); }

bool KoruvantWorld::scripted() const {
    for (const auto& file : loader->files)
        for (const RefPtr<LogicBase>& object : file->objects)
            if (dynamic_cast<StateMachine*>(object.get())) return true;
    return false;
}

bool KoruvantWorld::scriptEnds() const {
    for (const auto& file : loader->files)
        for (const RefPtr<LogicBase>& object : file->objects) {
            const DashboardLogic* logic = dynamic_cast<DashboardLogic*>(object.get());
            // Any dashboard whose scriptEnds is false makes the answer false; objects without a
            // dashboard are skipped, so a level with no dashboard gives true.
            if (logic && logic->dashboard && !logic->dashboard->scriptEnds) return false;
        }
    return true;
}
