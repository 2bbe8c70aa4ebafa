/*
 * Drives a campfire's logs, layered flames, embers and light through numbered states. initialize
 * reads the attributes, loads the log meshes, registers the fire with the graphics engine for
 * rendering and animation, and builds the flames. setState then swaps in glow shaders, adds flame
 * layers or switches embers on. animate advances the flicker and the state timer, and
 * renderCallback turns the flicker into the frame's light. After Teardown has run for
 * teardownDuration, the fire leaves the engine. CampFireLogic turns prefix:SetState messages into
 * setState by state name.
 */
#include "Graphics/CampFire.h"

#include <cmath>

#include "Graphics/Flames.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/RenderInfo.h"

namespace {

// Indexed by state number. stateByName starts at 1, so the empty slot 0 is never matched and 0
// stays the result for an unknown name.
const char* const kStateNames[7] = {
    "", "Inactive", "SimpleGlow", "SimpleFlames", "SimpleFlamesWithEmbers", "FlamesDeLuxe", "Teardown"};
// The light sits this far above the anchor, before the flicker offset is added.
const Vec3f kLightHeight(0.0f, 0.0f, 1.5f);
const Vec3f kFireColor(1.0f, 0.5f, 0.2f);

}  // namespace

// Each period is one half sine swing; then the direction flips and a new period and amplitude are
// drawn. For randomUnit between 0 and 1, the period falls between 0.1 and 0.75 seconds and the
// amplitude's size between 0.25 and 0.5.
void FireFlicker::update(float dt) {
    time += dt;
    if (time > period) {
        // Time restarts at 0 rather than keeping the overshoot past the period.
        time = 0.0f;
        upward = !upward;
        period = randomUnit() * 0.65f + 0.1f;
        amplitude = randomUnit() * 0.25f + 0.25f;
        if (!upward) amplitude = -amplitude;
    }
    // The angle runs from 0 to pi over the period, so s rises and falls once. For example, with
    // amplitude 0.4 at half the period, s is 1 and c is 0, giving an offset of (0, 0.12, 0.4).
    const double angle = double(time) * M_PI / double(period);
    const float s = float(std::sin(angle)), c = float(std::cos(angle));
    offset =
        Vec3f(float(double(c) * double(amplitude) * 0.3), float(double(s) * double(amplitude) * 0.3), s * amplitude);
}

int CampFire::stateByName(const String& text) {
    for (int i = 1; i < 7; ++i)
        if (text == kStateNames[i]) return i;
    return 0;
}

CampFire::CampFire() {}

CampFire::~CampFire() { leaveEngine(); }

// Called both from the destructor and when Teardown ends. filed makes a second call skip
// removeGraphics.
void CampFire::leaveEngine() {
    // The engine keeps plain pointers: the registrations end first, then the
    // graphics lists forget the fire.
    tokens.clear();
    if (filed && engine) engine->removeGraphics(this);
    filed = false;
}

int CampFire::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name);
    v.attr("file", &file);
    v.attr("position", &position);
    v.attr("particles", &particlesName);
    return 0;
}

int CampFire::serialize(TreeBuilder& b) {
    b.enter("CampFire");
    b.attr("name", name);
    b.attr("file", file);
    b.attr("position", position);
    b.attr("particles", particlesName);
    b.leave();
    return 0;
}

int CampFire::initialize(System* system, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor& visitor,
                         bool flag) {
    deSerialize(visitor, flag);
    info.transparent = true;
    engine = graphicsEngine;
    if (!engine) {
        logError("CampFire %s: no graphics engine to register with", name.c_str());
        // The only failing return. A missing mesh file is logged, but the fire is still registered
        // and gets flames.
        return 1;
    }
    if (file.isEmpty())
        logError("CampFire %s: no \"file\" of meshes, the fire has no logs", name.c_str());
    else
        MeshParseHelper::parse(file, system, engine, meshes);
    tokens.push_back(engine->addRenderCallback(this));
    tokens.push_back(engine->addAnimatable(this));
    engine->addGraphics(this);
    // Set only after addGraphics, so leaveEngine removes the fire only from lists it was added to.
    filed = true;
    flames = RefPtr<Flames>(new Flames());
    flames->init(system, context, String("flame_sequence.png"), 6, lightPosition + flamesOffset);
    if (!particlesName.isEmpty()) {
        // Null both for an unknown name and for graphics that is not a ParticleSystem.
        particles = dynamic_cast<ParticleSystem*>(engine->findGraphics(particlesName));
        if (!particles) logError("Campfire is unable to find particle system: %s", particlesName.c_str());
    }
    return 0;
}

void CampFire::setState(int s) {
    // Setting the current state again does nothing, so one state's layers are not added twice by a
    // repeated message.
    if (s == state) return;
    // The embers' pool is filled over the frames after the fire is first set
    // up, long before a state switches them on.
    if (particles) particles->preparePool();
    // Restarts the timer that both fadeFraction and the teardown light fade read.
    stateTime = 0.0f;
    state = s;
    switch (s) {
        case SimpleGlow:
            // Only logs drawn with "CampfireLog" switch to the glow shader. Without an engine, a
            // null context is passed.
            for (RefPtr<MeshGraphics>& m : meshes)
                if (String(m->shaderName()) == "CampfireLog")
                    m->setShader(engine ? engine->glContext() : nullptr, String("CampfireLogGlow"));
            break;
        case SimpleFlames:
            if (flames) flames->addLayer(false, 50.0f, 1.9f);
            break;
        case SimpleFlamesWithEmbers:
            if (particles) particles->setActive(true);
            if (flames) flames->addLayer(true, 37.0f, 2.2f);
            break;
        case FlamesDeLuxe:
            if (particles) particles->setActive(true);
            if (flames) {
                flames->addLayer(true, 37.0f, 2.2f);
                flames->addLayer(false, 29.0f, 3.1f);
                flames->addLayer(true, 19.0f, 1.3f);
            }
            break;
        case Teardown:
            if (particles) particles->setActive(false);
            break;
        default:
            break;
    }
}

void CampFire::animate(float dt) {
    if (state != Off) flicker.update(dt);
    // The timer stops at fadeInDuration, except in Teardown, where it runs on until
    // teardownDuration as well.
    if (stateTime < fadeInDuration || (state == Teardown && stateTime < teardownDuration)) stateTime += dt;
    if (state == Teardown && stateTime >= teardownDuration) {
        // The fire is gone for good. The engine walks its lists so that an
        // object may end its own registration here.
        state = Off;
        leaveEngine();
    }
    // Flames keep advancing even after the fire has gone Off.
    if (flames) flames->advance(dt);
}

Vec3f CampFire::anchor() const {
    // Without meshes, the light hangs over the last position given to setPosition.
    if (meshes.empty()) return placed;
    return *meshes[0]->getPosition();
}

void CampFire::renderCallback(int pass, RenderInfo& ri) {
    // The light is set only once per frame, on pass 0.
    if (pass != 0) return;
    lightPosition = anchor() + kLightHeight + flicker.offset;
    // The flicker's x swing modulates the brightness. For example, x = 0.12 gives 0.224 for the
    // glow and 0.56 for flames.
    const float x = flicker.offset.x;
    float intensity;
    switch (state) {
        case Inactive:
            // The cold pile (6-0) gives no light, but the frame's light is
            // the fire's from here on. Left alone it stays the daylight of
            // the terrain levels (the frame's white light, high above),
            // which the meadow and the terrain add whatever the weights.
            intensity = 0.0f;
            break;
        case SimpleGlow:
            intensity = x * 0.2f + 0.2f;
            break;
        case SimpleFlames:
        case SimpleFlamesWithEmbers:
        case FlamesDeLuxe:
            intensity = x * 0.5f + 0.5f;
            break;
        case Teardown:
            // In Teardown the light dies out over the first 30% of teardownDuration, well before
            // the meshes finish fading.
            intensity = (x * 0.5f + 0.5f) * (1.0f - squaredStep(0.0f, teardownDuration * 0.3f, stateTime));
            break;
        default:
            // Off and unknown states set only the factors, with the third at 0, and leave the
            // light's position and colour as they were.
            ri.setLightFactors(Vec3f(0.15f, 0.7f, 0.0f));
            return;
    }
    ri.setLightPos(lightPosition);
    ri.setLightColor(kFireColor * intensity);
    ri.setLightFactors(Vec3f(0.15f, 0.7f, 0.7f));
}

float CampFire::fadeFraction() const {
    // Teardown fades from 1 to 0 over teardownDuration; every other state fades in from 0 to 1
    // over fadeInDuration.
    if (state == Teardown) return 1.0f - smoothStep(0.0f, teardownDuration, stateTime);
    return smoothStep(0.0f, fadeInDuration, stateTime);
}

void CampFire::draw(RenderInfo& ri, bool glare) {
    // Culled when a unit sphere around the light is outside the frustum.
    if (ri.sphereInFrustum(lightPosition, 1.0f) == 0) return;
    RenderInfo glareState;
    if (glare) {
        // For glare, the meshes draw with a copy whose light factors are zero; the flames still
        // get ri unchanged.
        glareState = ri;
        glareState.setLightFactors(Vec3f(0.0f, 0.0f, 0.0f));
    }
    RenderInfo& meshState = glare ? glareState : ri;
    if (state == Off) return;
    const float f = fadeFraction();
    // Draws a leading share of each mesh's vertices. For example, a fade of 0.5 on 900 vertices
    // draws 450.
    for (RefPtr<MeshGraphics>& m : meshes) m->draw(meshState, 0, int(float(m->getVertexCount()) * f), nullptr);
    // Flames draw only in the three flame states, not during Teardown.
    if (flames && state >= SimpleFlames && state <= FlamesDeLuxe) flames->render(ri);
}

void CampFire::renderShadow(RenderInfo& ri) {
    if (state == Off || ri.sphereInFrustum(lightPosition, 1.0f) == 0) return;
    static const String kShadow("LightDistanceToColor");
    for (RefPtr<MeshGraphics>& m : meshes) m->renderWithShader(ri, kShadow);
}

void CampFire::setPosition(const Vec3f& p) {
    // Meshes and flames take their own offsets from p, while the ember emitter sits at p itself.
    placed = p + meshOffset;
    for (RefPtr<MeshGraphics>& m : meshes) m->setPosition(p + meshOffset);
    if (flames) flames->setPosition(p + flamesOffset);
    if (particles) particles->setEmitterPosition(p);
}

int CampFireLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    readNameAndTarget(v);
    v.attr("terrain", &terrain);
    // Without a logic engine the fire counts as not found: the same line,
    // the same failure.
    CampFire* fire = find<CampFire>(logic ? graphics : nullptr, target, "Unable to find CampFire %s");
    if (!fire) return 1;
    attach(logic);
    Terrain* ground = find<Terrain>(graphics, terrain);
    if (ground)
        observeMessage(String("FractalTerrain:AtNewLevel"), [fire, ground](const Message*) {
            const Vec3f p = *fire->getPosition();
            fire->setPosition(Vec3f(p.x, p.y, ground->heightAt(p.x, p.y)));
        });
    observe(prefix, "SetState", [fire](const Message* m) {
        const String text = m->value.toString();
        const int s = CampFire::stateByName(text);
        // Any name that stateByName recognises is applied, including Inactive and Teardown.
        if (s != 0) {
            fire->setState(s);
        } else if ((m->value.type == MessageValue::Int || m->value.type == MessageValue::UInt) && !m->value.empty()) {
            // A state is named; a number read as text would be a character.
            const int32_t word = m->value.words[0];
            // A UInt word is read as unsigned, so a stored word of -1 is logged as 4294967295.
            const long long number = m->value.type == MessageValue::UInt ? (long long)uint32_t(word) : word;
            logError("Unknown Campfire state: %lld", number);
        } else {
            // Any other value, including an empty one, is logged as its text.
            logError("Unknown Campfire state: %s", text.c_str());
        }
    });
    return 0;
}
