// Construction, loading, the host's input, the frame and teardown of the
// universe. The level's life and the boards' relays and handlers are in
// KoruvantUniverseBoards.cpp; the run (trace, result, stored scores,
// submission) in KoruvantUniverseRun.cpp.
#include "KoruvantUniverseImpl.h"

#include <cmath>

#include "EngineObjectLoaders.h"
#include "KoruvantServer.h"
#include "KoruvantWorld.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "audio/SoundEngine.h"
#include "core/Log.h"
#include "core/PropertyTable.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "openal/LinuxAudioSystem.h"
#include "system/BuildProperties.h"
#include "system/PNGDecoder.h"
#include "system/System.h"
#include "system/ZlibDecoder.h"

namespace {

// The interface's blurred copy of the level: one buffer of this size with
// the smallest tent blur.
const unsigned kFxBufferSize = 1024;
const int kFxKernel = 1;
const float kFxFactor = 0.25f;
// The texture handed to the interface's outline graphics.
const int kOutlineTextureSize = 512;

const char* const kFonts[] = {"common:res/tovi.ttf", "common:res/SourceSansPro-Regular.otf",
                              "common:res/SourceSansPro-Bold.otf", "common:res/SourceSansPro-It.otf"};

void setProperty(System* system, const char* name, const String& value) {
    system->getVariables()->get(name)->value = value;
}

}  // namespace

KoruvantUniverse* KoruvantUniverse::create(System* system) { return new KoruvantUniverseImpl(system); }

KoruvantUniverseImpl::KoruvantUniverseImpl(System* owned) : system(owned) {
    registerPNGDecoder(system);
    registerZlibDecoders(system);

    audio = system->getAudioSystem();
    if (!audio) audio = RefPtr<AudioSystem>(createLinuxAudioSystem());
    audio->start();

    server = new KoruvantServer(system);
    settings = system->getSettings();

    glContext = new GLStateImpl(true);
    glContext->setShaderPath("shaders/");
    glContext->setTexturePath("textures/");
    uiGraphics = new GraphicsEngine(system, glContext, "");
    uiLogic = new LogicEngine(system, "UI");
    soundEngine = new SoundEngine(system, audio.get());
    graphicsLoader = new EngineObjectLoader<GraphicsBase>(system, uiGraphics);
    logicLoader = new EngineObjectLoader<LogicBase>(system, uiGraphics, uiLogic);
    soundLoader = new EngineObjectLoader<SoundBase>(system, audio.get(), uiLogic, soundEngine);
    // The interface is drawn over the level: its engine never clears.
    uiGraphics->setClearColor(false, 0.0f, 0.0f, 0.0f, 1.0f);
    uiRenderInfo.setGLContext(glContext);
    fxBuffer = new FxBuffer();
    outlineTexture = RefPtr<Texture>(Texture::createEmpty(glContext, kOutlineTextureSize, kOutlineTextureSize));

    const GLCapabilities& caps = glContext->capabilities();
    setProperty(system, "device_gpu", caps.renderer);
    setProperty(
        system, "device.gl.simple_version",
        String::format(caps.openGLES ? "OpenGL|ES %d.%d" : "OpenGL %d.%d", caps.majorVersion, caps.minorVersion));
    setProperty(system, "device.gl.version", caps.version);
    setProperty(system, "device.gl.vendor", caps.vendor);
    setProperty(system, "device.gl.renderer", caps.renderer);

    observeUi("ui:load-game", &KoruvantUniverseImpl::onLoadGame);
    observeUi("ui:reload-game", &KoruvantUniverseImpl::onReloadGame);
    observeUi("ui:start-running", &KoruvantUniverseImpl::onStartRunning);
    observeUi("ui:stop-running", &KoruvantUniverseImpl::onStopRunning);
    observeUi("game:framedrops", &KoruvantUniverseImpl::onFrameDrops);
    observeUi("system:gamelevel", &KoruvantUniverseImpl::onGameLevel);
    observeUi("game:gameover", &KoruvantUniverseImpl::onUiGameOver);
    observeUi("system:submit", &KoruvantUniverseImpl::onSubmit);
    observeUi("debug:gameover", &KoruvantUniverseImpl::onDebugGameOver);
    observeUi("debug:relspeed", &KoruvantUniverseImpl::onRelativeSpeed);
    observeUi("ui:fxenabled", &KoruvantUniverseImpl::onFxEnabled);
    observeUi("system:open-on-web", &KoruvantUniverseImpl::onOpenOnWeb);
    observeUi("trace:*", &KoruvantUniverseImpl::onTrace);
    observeUi("system:result", &KoruvantUniverseImpl::onResult);

    publishSetting("score_best");
    publishSetting("score_last");
    publishSetting("last_submit_id");

    forwardEvent("ui:run");
    forwardEvent("ui:anim-fader");
}

KoruvantUniverseImpl::~KoruvantUniverseImpl() {
    if (audio) audio->stop();
    worldTokens.clear();
    uiTokens.clear();
    run = RunRecord();
    requestedLevel = String();
    pendingWorldEvents.clear();
    outlineTexture.reset();
    delete fxBuffer;
    delete world;
    world = nullptr;
    delete logicLoader;
    delete soundLoader;
    delete graphicsLoader;
    delete soundEngine;
    delete uiLogic;
    delete uiGraphics;
    settings.reset();
    // Its requests' replies go with it.
    delete server;
    server = nullptr;
    http.reset();
    audio.reset();
    delete glContext;
    delete system;
}

MessageBoard* KoruvantUniverseImpl::uiBoard() { return uiLogic->getMessageBoard(); }

void KoruvantUniverseImpl::loadInterface(const char* packagePath) {
    String path(packagePath);
    system->addResourcePackage("common", path);
    loadBuildProperties(system, "common");

    RefPtr<TextRenderer> text = system->getService("");
    if (text) {
        for (const char* font : kFonts) text->loadFont(font);
    } else {
        logError("Cannot load fonts! No renderer registered...");
    }

    PropertyTable* properties = system->getVariables();
    String pretty = propertyValue(*properties, "device.pretty_model");
    properties->get("device.display_model")->value =
        pretty.isEmpty() ? propertyValue(*properties, "device.model") : pretty;

    system->addResourcePackage("ui", path);
    system->pushPackage("ui");
    graphicsLoader->load("ui", "scenes/ui_graphics.xml");
    logicLoader->load("ui", "scenes/ui_logic.xml", "Logic");
    soundLoader->load("ui", "scenes/music.xml");
    fxBuffer->create(system, glContext, kFxBufferSize, kFxKernel, kFxKernel, kFxFactor, kFxFactor, false);
    // The interface's outline graphics draw into the shared outline texture.
    if (auto* outlines = dynamic_cast<QuadGraphics*>(uiGraphics->findGraphics(String("outlines"))))
        outlines->setTexture(outlineTexture, true);
    system->popPackage();

    http = system->getHttpClient();
    if (http) {
        observeUi("system:openurl", &KoruvantUniverseImpl::onOpenUrl);
        observeUi("system:open-device", &KoruvantUniverseImpl::onOpenDevice);
    }
}

void KoruvantUniverseImpl::loadWorld(const char* packagePath) {
    if (world) logError("KoruvantUniverse::loadWorld ERROR: multiple load without unload detected!");
    system->addResourcePackage("world", String(packagePath));
    system->pushPackage("world");
}

void KoruvantUniverseImpl::update(float dt) {
    // A step back in time or one that is not a number cannot be counted
    // against the frame clock; it counts as no time.
    if (!(dt >= 0.0f)) dt = 0.0f;
    // A step that measured the level's making or its first drawing is no
    // played time: the level starts from the frame after them.
    if (loadStepNext) dt = 0.0f;
    loadStepNext = levelFirstDrawn;
    levelFirstDrawn = false;
    stepped += double(dt > kMaxStep ? kMaxStep : dt);
    if (!clockEnabled) {
        uiLogic->update(true, dt);
        uiGraphics->animate(dt);
        if (world) world->update(0.0f);
        return;
    }
    if (dt > kMaxStep) {
        addTrace("clampdt", String::format("%f", double(dt)));
        dt = kMaxStep;
    }
    smoothedDt = float(double(dt) * 0.1 + double(smoothedDt) * 0.9);
    if (world) {
        MessageValue rate;
        rate.appendFloat(1.0f / smoothedDt);
        world->post("system:framerate", rate);
        MessageValue last;
        last.appendFloat(dt);
        world->post("system:lastframe", last);
    }
    int drops = frames.advance(dt);

    if (relativeSpeed != 0.0f) dt *= relativeSpeed > 0.0f ? relativeSpeed : -1.0f / relativeSpeed;
    if (fastClock) dt *= kFastFactor;

    uiGraphics->animate(dt);
    const unsigned madeBefore = levelsMade;
    uiLogic->update(true, dt);
    // A level made by the interface's update just now starts with no time:
    // this frame's step measured the level before it.
    if (world) world->update(levelsMade == madeBefore ? dt : 0.0f);
    if (drops > 0) reportFrameDrops(drops);
    if (audio) audio->update();
}

void KoruvantUniverseImpl::render() {
    glContext->resetFrameStatistics();
    glContext->enableLog();
    if (world) world->render(0);
    uiGraphics->renderGraphics(0, uiRenderInfo);
    if (world) {
        if (fxEnabled) {
            fxBuffer->begin();
            world->render(1);
            fxBuffer->blur(uiRenderInfo);
            fxBuffer->end();
        }
        world->render(1);
    }
    uiGraphics->renderGraphics(1, uiRenderInfo);
    if (world) world->render(2);
    uiGraphics->renderGraphics(2, uiRenderInfo);
    if (world && levelUndrawn) {
        levelUndrawn = false;
        levelFirstDrawn = true;
    }
}

void KoruvantUniverseImpl::reportFrameDrops(int count) {
    // Frames dropped while a level was made or first drawn are not its own.
    if (!world || !run.running() || loadStepNext) return;
    // The sub-level's count is what was seen dropped here, not the level's
    // own total, which its script's end of the run tops up.
    run.addDrops(count);
    world->post("system:framedrops", MessageValue(uint32_t(count)));
}

void KoruvantUniverseImpl::resize(int width, int height, float scale) {
    gl.Viewport(0, 0, width, height);
    uiRenderInfo.setScreen(width, height, scale);
    uiGraphics->notifyResize(uiRenderInfo);
    if (world) world->resize(width, height, scale);
    screenKnown = true;
    setProperty(system, "device_res", String::format("%dx%d", width, height));
    postTextToUi("system:dirty", "resize");
    traceResize(true);
}

void KoruvantUniverseImpl::touch(int phase, int value, int touchId, float x, float y) {
    // Before the first resize the screen is a 1 x 1 placeholder: a point
    // placed on it would mean nothing.
    if (!screenKnown) return;
    float nx = float(double(x) / double(uiRenderInfo.screenWidth()) * 2.0 - 1.0);
    float ny = float(double(y) / double(uiRenderInfo.screenHeight()) * 2.0 - 1.0);
    Vec4f p = uiRenderInfo.screenMatrix().inverse() * Vec4f(nx, ny, 0.0f, 1.0f);
    MessageValue v;
    v.appendInt(phase);
    v.appendFloat(p.x);
    v.appendFloat(p.y);
    v.appendFloat(uiRenderInfo.aspectFactors()[0]);
    v.appendFloat(uiRenderInfo.aspectFactors()[1]);
    v.appendInt(value);
    v.appendInt(touchId);
    postToUi("input:touch", v);
    if (world) world->post("input:touch", v);
    run.touch(now());
    postTextToUi("system:dirty", "touch");
}

void KoruvantUniverseImpl::key(bool up, const char* name) {
    String keyName(name);
    if (keyName == "PerformAction") {
        postToUi("ui:run-trigger");
        postToUi("ui:submit");
    } else if (keyName == "Left") {
        postToUi("ui:menu");
        postToUi("ui:submit-cancel");
    } else {
        // Key down carries two colons, as the interface documents expect.
        postTextToUi(up ? "input:key-up" : "input::key-down", keyName);
    }
}

void KoruvantUniverseImpl::postEvent(const char* text, bool toWorld) {
    String name;
    MessageValue value;
    parseMessageSpec(String(text), name, value);
    postToUi(name.c_str(), value);
    if (!toWorld) return;
    if (world)
        world->post(name.c_str(), value);
    else
        pendingWorldEvents.push_back(String(text));
}
