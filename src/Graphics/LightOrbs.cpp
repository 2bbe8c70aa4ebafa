/*
 * Drives a set of glowing orbs that also act as point lights. A Setup holds one formation's
 * timing: advance releases orbs at fixed intervals, and strength and position give each released
 * orb's light level and place. LightOrbs keeps at most two setups, current and next. animate
 * advances both, blends next in over blendDuration, then promotes it, and updateOrbs writes the
 * blended values into each orb's Light. renderCallback hands new lights to the frame once, and the
 * draw methods render a small sphere per orb. LightOrbsLogic turns SetOrbCnt and Setup messages
 * into setup calls.
 */
#include "Graphics/LightOrbs.h"

#include <cmath>

#include "Graphics/Geo.h"
#include "Graphics/GeoGen.h"
#include "Logic/MessageArgs.h"
#include "Logic/MessageValue.h"
#include "Mat4f"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/RenderInfo.h"

namespace {

// Colours cycle by orb index modulo 4, so orb 4 is red again like orb 0.
const Vec3f kPalette[4] = {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), Vec3f(1, 0, 1)};

// The point p of the formation's rotation: translation(axis x lift) x
// rotation(degrees about axis) x translation(side x out) applied to the
// origin.
Vec3f ringPoint(const Vec3f& axis, float lift, float degrees, const Vec3f& side, float out) {
    // The point side*out is turned by degrees about axis, then raised by lift along it; out is the
    // distance from the axis and lift the height.
    Mat4f m = Mat4f::translation(axis * lift) * Mat4f::rotation(axis, degrees) * Mat4f::translation(side * out);
    return m.transform(Vec3f(), 1.0f);
}

}  // namespace

LightOrbsProgram::LightOrbsProgram(System* system, GLContext* context, const String& programName)
    : ProgramBinding(system, context, programName) {
    // A shader that failed to load leaves program null; drawAll checks for that and draws nothing
    // with this binding.
    if (!program) return;
    lookupAttributes(false);
    KV_BINDING_LOOKUP_UNIFORMS(KV_LIGHT_ORBS_UNIFORMS)
}

void LightOrbs::Setup::advance(float dt) {
    time += dt;
    // Orbs already released age by dt first; the loop below gives each newly released orb its
    // exact age instead of dt.
    for (int i = 0; i < released && i < int(timers.size()); ++i) timers[size_t(i)] += dt;
    // Several orbs can be released in one large step. With interval 0.5, a jump of time from 0 to
    // 1.2 releases three orbs with timers 1.2, 0.7 and 0.2, and leaves nextRelease at 1.5.
    while (released < count && time > nextRelease) {
        timers[size_t(released)] = time - nextRelease;
        nextRelease += interval;
        ++released;
    }
}

float LightOrbs::Setup::strength(int i) const {
    if (i >= released) return 0.0f;
    // Cloud orbs pulse between 0.75 and 1.25; the other modes stay at 0.75, and unreleased orbs
    // give 0.
    return mode == kCloud ? 1.0f + 0.25f * std::sin(time) : 0.75f;
}

bool LightOrbs::Setup::position(int i, Vec3f* out) const {
    if (i >= released) return false;
    if (mode == kStack) {
        *out = center + axis * (0.25f * float(i));
        return true;
    }
    Vec3f p;
    if (mode == kCircle) {
        // Here i < released <= count, so count is at least 1 and the division is defined. The ring
        // turns 45 degrees per second and its lift wobbles between 0.4 and 0.6.
        float a = 360.0f / float(count) * float(i);
        float s = 0.5f + 0.1f * std::sin(2.0f * a + 5.0f * time);
        p = ringPoint(axis, s, 45.0f * time + a, side, radius);
    } else {
        // Cloud ignores radius. The turning angle repeats every five orbs, the height stays within
        // 1 to 3 and the distance from the axis within 0.75 to 1.25.
        float a = 72.0f * float(i);
        float h = 2.0f + std::sin(2.0f * a + 0.1f * time);
        float s2 = 1.0f + 0.25f * std::sin(2.0f * a + 0.05f * time);
        p = ringPoint(axis, h, 45.0f * time + a, side, s2);
    }
    float timer = timers[size_t(i)];
    // While younger than flyInTime, an orb moves with eased u from startHeight up the axis above
    // the centre to its formation point.
    if (flyInTime > timer) {
        float u = smoothStep(0.0f, flyInTime, timer);
        *out = center + axis * (startHeight * (1.0f - u)) + p * u;
    } else {
        *out = center + p;
    }
    return true;
}

LightOrbs::LightOrbs() {}

LightOrbs::~LightOrbs() { tokens.clear(); }

int LightOrbs::initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name);
    visitor.attr("infoBox", &infoBoxName);
    if (engine) {
        engine->addGraphics(this);
        tokens.push_back(makeRegToken([this, engine]() { engine->removeGraphics(this); }));
    }
    if (context) {
        colorProgram = RefPtr<LightOrbsProgram>(new LightOrbsProgram(system, context, String("color")));
        // Without multiple render targets, multiProgram stays null and renderDeferred draws
        // nothing.
        if (context->capabilities().multipleRenderTargets)
            multiProgram =
                RefPtr<LightOrbsProgram>(new LightOrbsProgram(system, context, String("multiColorMaterial")));
        sphere = GeoGen::mkSmoothIcos(RefPtr<VertexConfig>(new VertexConfig(VertexConfig::Position)), 2, false);
        if (sphere) sphere->upload(context);
    }
    if (engine) {
        tokens.push_back(engine->addAnimatable(this));
        tokens.push_back(engine->addRenderCallback(this));
    }
    if (!infoBoxName.isEmpty()) {
        // With no engine the lookup yields null, so the error below is logged.
        infoBox = dynamic_cast<IFeatureInfoBox*>(engine ? engine->findGraphics(infoBoxName) : nullptr);
        if (!infoBox) logError("LightOrbs unable to find infobox: %s", infoBoxName.c_str());
    }
    return 0;
}

int LightOrbs::clampCount(int count) {
    // For example, -3 becomes 0 and 300 becomes 256, and both are logged.
    if (count >= 0 && count <= kMaxOrbs) return count;
    int clamped = count < 0 ? 0 : kMaxOrbs;
    logError("LightOrbs: orb count %d clamped to %d", count, clamped);
    return clamped;
}

void LightOrbs::setup(const Vec3f& center, const Vec3f& axis, int mode, int count, bool shadows, float radius) {
    count = clampCount(count);
    RefPtr<Setup> s(new Setup());
    s->center = center;
    s->axis = axis;
    // side must be perpendicular to axis. An axis along x gives a near-zero cross product, so y is
    // used instead: (1,0,0) gives side (0,0,1).
    Vec3f side = cross(axis, Vec3f(1, 0, 0));
    if (side.length() <= 0.001f) side = cross(axis, Vec3f(0, 1, 0));
    side.normalize();
    s->side = side;
    s->radius = radius;
    s->shadows = shadows;
    s->count = count;
    for (int i = 0; i < count; ++i)
        s->timers.push_back(current && int(current->timers.size()) > i ? current->timers[size_t(i)] : 0.0f);
    // A setup of fewer orbs than the current one has released takes over
    // only as many as it has timers for.
    s->released = current ? current->released : 0;
    if (s->released > count) s->released = count;
    s->mode = mode;
    // The first setup takes effect at once, a second waits as next to be blended in, and a third
    // is dropped.
    if (!current) {
        current = s;
        blendTime = 0.0f;
    } else if (!next) {
        next = s;
        blendTime = 0.0f;
    } else {
        logError("No available orb setup slots, disregarding this setup");
    }
    // This runs even when the setup was dropped, and it reports at most once per object.
    if (infoBox && !shadowsReported && shadows) {
        infoBox->addFeatureUse(IFeatureInfoBox::kFeatureShadows);
        shadowsReported = true;
    }
}

void LightOrbs::animate(float dt) {
    if (current) current->advance(dt);
    if (next) next->advance(dt);
    // Promotion uses blendTime from before this frame's dt. blendTime keeps growing while there is
    // no next, and each accepted setup resets it.
    if (blendTime > blendDuration && current && next) {
        current = next;
        next = RefPtr<Setup>();
    }
    blendTime += dt;
    updateOrbs();
}

void LightOrbs::updateOrbs() {
    if (!current) return;
    // The orb list only grows. An orb that neither setup has released logs an error every frame
    // and keeps its last light values.
    int n = current->released;
    if (next && next->released > n) n = next->released;
    while (int(orbs.size()) < n) {
        RefPtr<Orb> orb(new Orb());
        orb->light->color = kPalette[orbs.size() % 4];
        orb->light->strength = 1.0f;
        orbs.push_back(orb);
    }
    for (int i = 0; i < int(orbs.size()); ++i) {
        Light& light = *orbs[size_t(i)]->light;
        float sA = current->strength(i);
        float sB = next ? next->strength(i) : 0.0f;
        Vec3f pA, pB;
        bool hasA = current->position(i, &pA);
        bool hasB = next && next->position(i, &pB);
        if (hasA && hasB) {
            float t = smoothStep(0.0f, blendDuration, blendTime);
            light.position = pA * (1.0f - t) + pB * t;
            light.strength = sA * (1.0f - t) + sB * t;
        } else if (hasA) {
            light.position = pA;
            light.strength = sA;
        } else if (hasB) {
            light.position = pB;
            light.strength = sB;
        } else {
            logError("LightOrbs can't find a position for orb %d", i);
        }
    }
}

void LightOrbs::renderCallback(int pass, RenderInfo& frame) {
    // Lights join only in pass 0, each once. The shadows flag is the current setup's at that
    // moment, so later setups do not change it for orbs already added.
    if (pass != 0) return;
    bool shadows = current && current->shadows;
    for (const RefPtr<Orb>& orb : orbs) {
        if (orb->added) continue;
        frame.addLight(orb->light, shadows);
        orb->added = true;
    }
}

void LightOrbs::renderDeferredChannel(RenderInfo& frame, int channel) {
    // Channel 0 gets the light colour and channel 3 black; other channels draw nothing.
    if (channel == 0)
        drawAll(frame, colorProgram.get(), true);
    else if (channel == 3)
        drawAll(frame, colorProgram.get(), false);
}

void LightOrbs::renderDeferred(RenderInfo& frame) { drawAll(frame, multiProgram.get(), true); }

void LightOrbs::renderGlare(RenderInfo& frame) { drawAll(frame, colorProgram.get(), true); }

void LightOrbs::drawAll(RenderInfo& frame, LightOrbsProgram* binding, bool lightColour) {
    if (!binding || !binding->program) return;
    for (const RefPtr<Orb>& orb : orbs) {
        const Light& light = *orb->light;
        Vec4f colour = lightColour ? Vec4f(light.color.x, light.color.y, light.color.z, 1.0f) : Vec4f(0, 0, 0, 1);
        drawOrb(frame, *binding, light.position, colour, light.strength);
    }
}

void LightOrbs::drawOrb(RenderInfo& frame, LightOrbsProgram& binding, const Vec3f& at, const Vec4f& colour,
                        float strength) {
    GLContext* context = frame.glContext();
    if (!context || !sphere) return;
    GLPipelineState state;
    state.setCullFace(true);
    state.setFrontFace(GL_CW);
    // Strength scales the sphere; a released orb at 0.75 is drawn at 0.075 of the mesh's size.
    float size = strength * 0.1f;
    Mat4f model = Mat4f::translation(at) * Mat4f::scaling(Vec3f(size, size, size));
    binding.use();
    binding.u_viewProj.set(frame.viewProj() * model);
    binding.u_color.set(colour);
    binding.u_material.set(Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    sphere->drawPositions(frame, state, binding.a_vertex, "LightOrbs");
}

int LightOrbsLogic::deSerialize(System*, AudioSystem*, GraphicsEngine* graphics, PhysicsEngine*, LogicEngine* logic,
                                TreeVisitor& visitor, bool) {
    LightOrbs* orbs = nullptr;
    // Nonzero codes from find are returned unchanged, and then no handler is registered.
    int found = find(graphics, logic, visitor, &orbs);
    if (found != 0) return found;
    // The direction picks the centre and axis of the next setup.
    observePlanetNormal(nullptr);
    observe("SetOrbCnt", [this, orbs](const Message* m) {
        // A count-less message is logged and ignored. Otherwise the first word gives a Circle ring
        // of radius 3 without shadows, and setup clamps the count.
        if (m->value.empty()) {
            logError("%s: SetOrbCnt without a count", who().c_str());
            return;
        }
        orbs->setup(lastPosition, lastNormal, LightOrbs::kCircle, m->value.words[0], false, 3.0f);
    });
    observe("Setup", [this, orbs](const Message* m) {
        String text = m->value.toString();
        RefPtr<HashMap<String, String>> pairs = parseKeyValues(text);
        if (!pairs || pairs->size() == 0) {
            logError("%s: Setup \"%s\" has no key=value pairs", who().c_str(), text.c_str());
            return;
        }
        auto value = [&pairs](const char* key) {
            auto* e = pairs->find(String(key));
            return e ? e->value : String();
        };
        String type = value("Type");
        // Any other or missing Type, including a misspelt one, means Stack.
        int mode = type == "Circle" ? LightOrbs::kCircle : type == "Cloud" ? LightOrbs::kCloud : LightOrbs::kStack;
        float radius = value("Param").toFloat();
        // A radius that is NaN or infinite is replaced by 0.
        if (!std::isfinite(radius)) {
            logError("%s: Setup radius \"%s\" is no number, 0 used", who().c_str(), value("Param").c_str());
            radius = 0.0f;
        }
        // Only the exact value "Yes" turns shadows on, and Count is clamped in setup.
        orbs->setup(lastPosition, lastNormal, mode, int(value("Count").toInt()), value("Shadows") == "Yes", radius);
    });
    return 0;
}
