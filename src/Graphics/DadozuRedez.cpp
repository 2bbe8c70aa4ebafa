/*
 * Draws the night sky of DadozuRedez. initialize registers the object and builds the dome, moon,
 * deep-sky meshes, twinkling stars and space sphere, and each resize rebuilds the three star
 * systems. setLevel chooses what is shown and starts a fade. animate moves that fade, and the
 * daylight fade, along the sky's own clock. The render entry points then read level, fade and
 * daylight to decide what to draw and how bright. Nothing is drawn until the first resize sets
 * ready.
 */
#include "Graphics/DadozuRedez.h"

#include <cmath>

#include "Graphics/Moon.h"
#include "Graphics/SkySphere.h"
#include "Graphics/SpaceSphere.h"
#include "Graphics/StarParticleSystem.h"
#include "Graphics/TwinklingStars.h"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/RenderInfo.h"

namespace {

// Texture flags of the star sprites: linear filtering without mip blending
// for the field, the ordinary set for the supernovae.
const int kStarTextureFlags = 0x2F10;
const int kSupernovaTextureFlags = 0xF14;
const int kSupernovaCount = 2000;
const int kSpaceCubeSize = 256;

const Vec3f kSupernovaPalette[3] = {Vec3f(1.0f, 0.8f, 0.8f), Vec3f(1.0f, 1.0f, 0.8f), Vec3f(0.8f, 0.8f, 1.0f)};

}  // namespace

// next() yields 1 .. 2^31 - 2, so the shifted value runs from 0 to 2^31 - 3 and the result stays
// below 1.
float StarRandom::signedUnit() { return float(next() - 1u) * (1.0f / 2147483648.0f) * 2.0f - 1.0f; }

float StarRandom::Normal::operator()(StarRandom& g) {
    if (hasSpare) {
        hasSpare = false;
        return mean + deviation * spare;
    }
    float u1, u2, s;
    do {
        u1 = g.signedUnit();
        u2 = g.signedUnit();
        s = u1 * u1 + u2 * u2;
    } while (s > 1.0f || s == 0.0f);
    float f = std::sqrt(-2.0f * std::log(s) / s);
    spare = u2 * f;
    hasSpare = true;
    return mean + deviation * (u1 * f);
}

// Rejection keeps w in 0 .. 2^31 - 5, which is 2^31 - 4 values, a multiple of 4, so w % 4 is even
// over 0 .. 3. Dropping 3 then leaves 0, 1 and 2 equally likely.
int StarRandom::threeWay() {
    for (;;) {
        uint32_t w;
        do {
            w = next() - 1u;
        } while (w >= 2147483648u - 4u);
        int candidate = int(w % 4u);
        if (candidate != 3) return candidate;
    }
}

const char* const DadozuRedez::kLevelNames[10] = {
    "Nothing", "FewStars",  "SomeStars",          "Stars",      "StarsWithSkybox", "Supernovae",
    "DeepSky", "Twinkling", "PrimordialDarkness", "StarSpheres"};

// The index in kLevelNames is the Level value, so the array must keep the enum's order.
int DadozuRedez::levelByName(const String& text) {
    for (int i = 0; i < 10; ++i)
        if (text == kLevelNames[i]) return i;
    return -1;
}

DadozuRedez::DadozuRedez() {}

DadozuRedez::~DadozuRedez() {
    // The registrations go first so that nothing calls into a half-gone sky.
    tokens.clear();
}

// Out-of-range star counts are clamped: for example -5 becomes 0 and 300000 becomes kMaxStars
// (262144).
void DadozuRedez::deSerialize(TreeVisitor& v) {
    v.attr("name", &name);
    v.attr("nrOfStars", &nrOfStars);
    v.attr("nrOfTwinklingStars", &nrOfTwinklingStars);
    v.attr("moonGlowColor", &moonGlowColor);
    v.attr("position", &position);
    // The star field holds nrOfStars stars and the star shell twice as many:
    // the sky's documents ask for 65536, the limit leaves four times that,
    // which a sanitizer build still makes in a few seconds.
    if (nrOfStars < 0 || nrOfStars > kMaxStars) {
        int fixed = nrOfStars < 0 ? 0 : kMaxStars;
        logError("DadozuRedez %s: nrOfStars %d is outside 0 to %d, using %d", name.c_str(), nrOfStars, kMaxStars,
                 fixed);
        nrOfStars = fixed;
    }
}

void DadozuRedez::serialize(TreeBuilder& builder) {
    builder.enter("DadozuRedez");
    builder.attr("name", name);
    builder.attr("nrOfStars", nrOfStars);
    builder.attr("nrOfTwinklingStars", nrOfTwinklingStars);
    builder.attr("moonGlowColor", moonGlowColor);
    builder.attr("position", position);
    builder.leave();
}

// Reading the document comes first, so that the error messages below can use the name. Without an
// engine it returns 1 and registers nothing. Without a GL context it returns 0 and stays
// registered, but resizeCallback never sets ready, so every draw returns at once.
int DadozuRedez::initialize(System* sys, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor& visitor,
                            bool) {
    engine = graphicsEngine;
    deSerialize(visitor);
    system = sys;
    glContext = context;
    if (!engine) {
        logError("DadozuRedez %s: no graphics engine to register with", name.c_str());
        return 1;
    }
    engine->addGraphics(this);
    // The engine keeps a plain pointer: take the sky out of its lists when
    // the sky goes.
    tokens.push_back(makeRegToken([this]() { engine->removeGraphics(this); }));
    tokens.push_back(engine->addRenderCallback(this));
    if (!glContext) {
        // Registered, so that its logic finds it, but without anything to
        // draw: it stays dark at every level.
        logError("DadozuRedez %s: no GL context to build the sky with", name.c_str());
        return 0;
    }
    astro = RefPtr<AstroMeshes>(new AstroMeshes());
    MeshParseHelper::parse(String("astro.xml"), system, engine, astro->meshes);
    moon = RefPtr<Moon>(new Moon());
    moon->init(system, glContext, engine);
    moon->glowColor = moonGlowColor;
    // The animatable registration happens only when there is a context, so the clock and fades
    // only run when something can be drawn.
    tokens.push_back(engine->addAnimatable(this));
    twinklingStars = RefPtr<TwinklingStars>(new TwinklingStars());
    twinklingStars->init(glContext, system, nrOfTwinklingStars);
    skySphere = RefPtr<SkySphere>(new SkySphere(system, engine->glContext()));
    daySphere = RefPtr<SkySphere>(new SkySphere(system, engine->glContext(), true));
    // The space sphere's cube map (the last level's backdrop) is computed on
    // a worker once the sky has left its first level, not at load: the
    // first level's frames do not share the machine with it.
    spaceSphere = SpaceSphere::create(system, glContext, kSpaceCubeSize, true);
    return 0;
}

// Each resize replaces all three systems and resets starSizeScale to 1. Because generateStars
// always seeds its generator with 1, the sizes, distances and colours come out the same every
// time.
void DadozuRedez::resizeCallback(RenderInfo&) {
    if (!glContext) return;
    starSizeScale = 1.0f;
    stars = RefPtr<StarParticleSystem>(
        new StarParticleSystem(system, glContext, String("starparticle"), String("star.png"), kStarTextureFlags));
    generateStars(stars, nrOfStars, false, 4.0f, 3.0f, starDistance, 0.0f);
    supernovae = RefPtr<StarParticleSystem>(new StarParticleSystem(system, glContext, String("supernovaparticle"),
                                                                   String("supernova.png"), kSupernovaTextureFlags));
    generateStars(supernovae, kSupernovaCount, true, 50.0f, 20.0f, starDistance, 0.0f);
    starSpheres = RefPtr<StarParticleSystem>(
        new StarParticleSystem(system, glContext, String("starparticle"), String("star.png"), kStarTextureFlags));
    // The shell gets twice the star count and a radial spread of starDistance / 6 (about 63 at
    // 380), so its stars scatter in depth around the sky radius. The field and supernovae sit at
    // exactly starDistance.
    generateStars(starSpheres, 2 * nrOfStars, false, 4.0f, 3.0f, starDistance, starDistance / 6.0f);
    ready = true;
}

void DadozuRedez::generateStars(RefPtr<StarParticleSystem>& target, int count, bool supernova, float sizeMean,
                                float sizeDeviation, float distanceMean, float distanceDeviation) {
    StarParticleSystem& p = *target;
    p.supernova = supernova;
    // A fresh generator per call makes each system reproducible on its own. The distance draws
    // only happen when distanceDeviation > 0, and they then consume numbers between the size
    // draws.
    StarRandom g(1);
    StarRandom::Normal sizes(sizeMean * starSizeScale, sizeDeviation * starSizeScale);
    StarRandom::Normal distances(distanceMean, distanceDeviation);
    // New buckets drop every vertex from the previous build before the new stars are sorted into
    // octants.
    for (RefPtr<StarBucket>& bucket : p.buckets) bucket = RefPtr<StarBucket>(new StarBucket());
    for (int i = 0; i < count; ++i) {
        Vec3f d = randomUnitVector();
        float r = distanceDeviation > 0.0f ? distances(g) : distanceMean;
        float size = sizes(g);
        // Sizes below 1 are raised to 1, which clips the lower tail of the normal. For supernovae
        // (mean 50, deviation 20) that takes a draw 2.5 deviations below the mean.
        if (size < 1.0f) size = 1.0f;
        Vec3f position = d * r;
        StarBucket& bucket = *p.buckets[StarParticleSystem::octantOf(position)];
        if (supernova) {
            SupernovaVertex v;
            // The palette entry is scaled by 0.45: entry 0 gives (0.45, 0.36, 0.36).
            v.color = kSupernovaPalette[g.threeWay()] * 0.45f;
            v.position = position;
            v.size = size;
            bucket.supernovae.push_back(v);
        } else {
            StarVertex v;
            v.position = position;
            v.size = size;
            bucket.stars.push_back(v);
        }
    }
    p.upload(glContext);
}

void DadozuRedez::setLevel(Level m) {
    // Every switch except to FewStars asks for the cube map to be computed ahead, so the worker
    // starts once the sky has left its first level.
    if (m != FewStars && spaceSphere && spaceSphere->cubeMap) spaceSphere->cubeMap->computeAhead();
    previousLevel = level;
    level = m;
    fadeDuration = 2.0f;
    switch (m) {
        // FewStars restarts the fade from 0 and aims at 0.01. SomeStars and Stars below continue
        // from the current fade, so successive steps brighten without a jump.
        case FewStars:
            fade = 0.0f;
            fadeFrom = 0.0f;
            fadeTo = 0.01f;
            fadeStart = clock;
            break;
        case SomeStars:
            fadeFrom = fade;
            fadeTo = 0.2f;
            fadeStart = clock;
            break;
        case Stars:
            fadeFrom = fade;
            fadeTo = 1.0f;
            fadeStart = clock;
            break;
        case StarsWithSkybox:
        case Supernovae:
        case PrimordialDarkness:
            fade = 0.0f;
            fadeFrom = 0.0f;
            fadeTo = 1.0f;
            fadeStart = clock;
            break;
        // DeepSky leaves the fade untouched and only restarts the deep-sky meshes' own clock.
        case DeepSky:
            if (astro) astro->start = clock;
            break;
        case StarSpheres:
            fade = 0.0f;
            fadeFrom = 0.0f;
            fadeTo = 1.0f;
            fadeDuration = 4.0f;
            fadeStart = clock;
            break;
        default:
            break;
    }
}

void DadozuRedez::moonrise(float azimuth, float from, float to, float speed) {
    if (moon) moon->rise(azimuth, from, to, speed);
}

void DadozuRedez::animate(float dt) {
    clock += dt;
    // The fade only moves up: when fadeTo is not above fade, fade keeps its value. Example:
    // switching to Stars at clock 10 with fade 0.2 gives, at clock 11, 0.5 · 0.8 + 0.2 = 0.6.
    if (fadeTo > fade) fade = smoothStep(fadeStart, fadeStart + fadeDuration, clock) * (fadeTo - fadeFrom) + fadeFrom;
    if (twinklingStars && level >= Twinkling) twinklingStars->animate(dt);
    if (moon) moon->animate(dt);
    // The worker's faces go up as soon as they are there, before a level
    // draws them.
    SpaceCubeMap* cube = spaceSphere ? spaceSphere->cubeMap.get() : nullptr;
    if (cube && !cube->texture && cube->computed()) cube->upload(glContext);
}

bool DadozuRedez::moonShown() const { return moon && moon->active; }

void DadozuRedez::setDaylight(bool on) {
    // Starting from the currently shown value lets a reversal mid-fade continue without a jump:
    // switching off at 0.5 fades from 0.5 to 0 over the next 2 s.
    daylightFrom = daylightShown();
    daylightTo = on ? 1.0f : 0.0f;
    daylightStart = clock;
}

float DadozuRedez::daylightShown() const {
    return daylightFrom + (daylightTo - daylightFrom) * smoothStep(daylightStart, daylightStart + 2.0f, clock);
}

void DadozuRedez::renderSky(RenderInfo& ri, bool glare) {
    if (gl.GetError() != GL_NO_ERROR) logPrintf(1, "no");
    if (!ready) return;
    const float day = daylightShown();
    if (day > 0.0f && !glare && daySphere) daySphere->render(ri, day);
    // PrimordialDarkness draws the previous level fading out with alpha 1 - fade. It adds the dome
    // only if that level had one, and it returns before the moon is drawn.
    if (level == PrimordialDarkness) {
        float x = 1.0f - fade;
        if (previousLevel >= StarsWithSkybox && !glare && skySphere) skySphere->render(ri, x);
        renderLevel(ri, previousLevel, glare, x);
        return;
    }
    // The dome fades in with fade at StarsWithSkybox and is drawn full from Supernovae through
    // Twinkling.
    if (level >= StarsWithSkybox && level <= Twinkling && !glare && skySphere)
        skySphere->render(ri, level == StarsWithSkybox ? fade : 1.0f);
    renderLevel(ri, level, glare, 1.0f);
    if (moonShown() && level <= Twinkling) moon->render(ri, glare);
}

void DadozuRedez::renderLevel(RenderInfo& ri, int shown, bool glare, float a) {
    // Glare passes dim the star field to 0.35 of its brightness. Within a level, fade f scales
    // only the part that level brings in.
    const float f = fade, b = starBrightness, g = glare ? 0.35f : 1.0f;
    switch (shown) {
        case FewStars:
        case SomeStars:
        case Stars:
            stars->draw(ri, a * f, b * g, 1.0f);
            break;
        case StarsWithSkybox:
            stars->draw(ri, a, b * g, 1.0f);
            break;
        // At this level the supernovae fade in with f while the star field stays at full alpha.
        case Supernovae:
            if (!glare) supernovae->draw(ri, a * f, b, 1.0f);
            stars->draw(ri, a, b * g, 1.0f);
            break;
        case Twinkling:
            if (twinklingStars) twinklingStars->render(ri, a);
            // The rest is the deep sky.
            [[fallthrough]];
        case DeepSky:
            if (!glare) {
                if (astro) astro->render(ri, clock, a);
                supernovae->draw(ri, a, b, 1.0f);
            }
            stars->draw(ri, a, b * g, 1.0f);
            break;
        case StarSpheres:
            if (!glare && spaceSphere) spaceSphere->renderColor(ri, Vec3f(f * a, f * a, f * a));
            // In glare the shell's brightness drops to 0.01 of normal, and fade goes in as the
            // last argument.
            starSpheres->draw(ri, a, b * (glare ? 0.01f : 1.0f), f);
            break;
        default:
            break;
    }
}

void DadozuRedez::renderObstructor(RenderInfo& ri) {
    if (moonShown()) moon->render(ri, false);
}

void DadozuRedez::renderCallback(int pass, RenderInfo& ri) {
    if (pass != 0) return;
    // Both ambient colours are scaled by 0.75: a ≈ (0.315, 0.315, 0.36) and c ≈ (0.383, 0.345,
    // 0.413).
    const Vec3f a = Vec3f(0.42f, 0.42f, 0.48f) * 0.75f;
    const Vec3f c = Vec3f(0.51f, 0.46f, 0.55f) * 0.75f;
    if (level >= FewStars && level <= Stars) {
        ri.setAmbientColor(a);
    } else if (level == StarsWithSkybox) {
        ri.setAmbientColor(a * (1.0f - fade) + c * fade);
        // starBrightness falls from 1 to 0.65 as the skybox fades in. This is the only place it is
        // set, so later levels keep the last value reached here.
        starBrightness = float(1.0 - 0.35 * double(fade));
    } else {
        ri.setAmbientColor(c);
    }
    // The override is applied last, so it wins at every level.
    if (ambientSet) ri.setAmbientColor(ambientOverride);
}

void DadozuRedez::renderDeferredChannel(RenderInfo& ri, int channel) {
    if (!ready) return;
    // Channel 0 draws the whole visible sky. Channel 3 draws material only for the star-sphere
    // level.
    if (channel == 0) {
        renderSky(ri, false);
    } else if (channel == 3 && level == StarSpheres) {
        if (spaceSphere) spaceSphere->renderMaterial(ri);
        starSpheres->drawMaterial(ri, 1.0f, 1.0f, fade);
    }
}

// Color material is drawn for the star-sphere level alone, weighted by fade.
void DadozuRedez::renderDeferred(RenderInfo& ri) {
    if (!ready || level != StarSpheres) return;
    if (spaceSphere) spaceSphere->renderColorMaterial(ri, fade);
    starSpheres->drawColorMaterial(ri, 1.0f, 1.0f, fade);
}
