/*
 * Draws a screen HUD dashboard and drives it from the game's events. initialize reads the
 * settings, levels and quad components from a tree, then joins the graphics engine for animation
 * and render callbacks. On render pass 0, renderCallback lays the vertex batches out again
 * whenever the screen size changes. animate advances the clocks, the state machine (0 idle, 1 and
 * 2 held, 3 fading in, 4 shown, 5 and 6 game over), the faders and the meters. render then draws
 * what the current state allows. The draw and primitive histories below are shared by every
 * dashboard in the process.
 */
#include "Dashboard.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "DashText.h"
#include "DashboardInfoBox.h"
#include "KoruvantLevelAnalyzer.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

const float kPi = 3.14159265358979f;
// Divides texel coordinates in the 1024-texel atlas to get 0..1 texture coordinates; for example
// 406 / 1024 ≈ 0.396.
const float kAtlas = 1024.0f;

// The draw-call and primitive counts of the last two frames, shared by every
// dashboard of the process.
int64_t gDrawHistory[2] = {0, 0};
// Counts the writes into gDrawHistory; its parity picks the slot overwritten next, so each call
// replaces the older of the two samples.
uint32_t gDrawWrites = 0;
int64_t gPrimitiveHistory[2] = {0, 0};
uint32_t gPrimitiveWrites = 0;

// t^2 (3 - 2t) with t = (x - a) / (b - a) clamped to 0..1; a step at a when
// the interval is empty (as it is for times near the largest float).
double smooth(double a, double b, double x) {
    // Also catches a NaN bound. When b equals a, the result is a step at b.
    if (!(b > a)) return x >= b ? 1.0 : 0.0;
    // Example: a = 0, b = 2, x = 0.5 gives t = 0.25 and 0.0625 × 2.5 = 0.15625.
    double t = (x - a) / (b - a);
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    return t * t * (3.0 - 2.0 * t);
}

// Rounded to the nearest whole number, halves away from zero; 0 for what is
// not a finite number.
int rnd(float x) { return std::isfinite(x) ? int(std::lround(x)) : 0; }

// The two-frame average of a history after writing n into it.
int64_t average(int64_t history[2], uint32_t& writes, int n) {
    // With writes at 0 the sample goes to slot 0, and at 1 to slot 1. The integer average
    // truncates, so samples 3 and 4 give 3.
    history[writes % 2] = n;
    ++writes;
    return (history[0] + history[1]) / 2;
}

// Moves value towards target, by at most min(1, |d| / 0.2) x dt.
void approach(float& value, float target, float dt) {
    float d = target - value;
    float distance = std::fabs(d);
    // Snapping within 0.001 lets the value land exactly on the target instead of creeping towards
    // it.
    if (distance <= 0.001f) {
        value = target;
        return;
    }
    // The speed is 1 per second at distances of 0.2 or more and shrinks in proportion below that.
    // Example: d = 0.1 and dt = 0.016 give a move of 0.5 × 0.016 = 0.008.
    float move = std::fmin(1.0f, distance / 0.2f) * dt;
    // Capping the move at the distance keeps a large dt from overshooting the target.
    if (move > distance) move = distance;
    value += d > 0.0f ? move : -move;
}

// Writes x, y, z = 0 and u, v. In 6-float layouts the sixth float starts at 0; stepRing and
// stepHealth later write each segment's fade value there.
void setVertex(QuadBatch& b, int i, float x, float y, float u, float v) {
    float* p = b.vertex(i);
    p[0] = x;
    p[1] = y;
    p[2] = 0.0f;
    p[3] = u;
    p[4] = v;
    if (b.floatsPerVertex >= 6) p[5] = 0.0f;
}

void setQuadIndices(QuadBatch& b, int quad, const int pattern[6]) {
    // Each quad's corners start at 4 × quad. With the pattern {0, 1, 3, 0, 3, 2}, quad 2 gets
    // indices 8, 9, 11, 8, 11, 10. Indices are 16-bit, so a batch can address at most 65536
    // vertices.
    for (int i = 0; i < 6; ++i) b.indices[quad * 6 + i] = uint16_t(4 * quad + pattern[i]);
}

// These are the element names that readChildren matches while walking the tree.
const String kDashQuad("DashQuad");
const String kDashLogo("DashLogo");
const String kDashNinePatch("DashNinePatch");
const String kComponents("Components");
const String kConfiguration("Configuration");
const String kPlayer("Player");

}  // namespace

// parts is filled by position from this table and read by Component value, so this order is what
// ties each name to its Component.
const char* const Dashboard::kComponentNames[kComponentCount] = {
    "mainDial",    "runClean",      "runTampered", "heart",   "star", "instrumentation", "geoMeter", "batchMeter",
    "lightsMeter", "progressMeter", "reflections", "shadows", "bloom"};

void Dashboard::Fader::step(float dt) {
    // The rate factor is 1 at value 0.5 and 1 − 1.75 × 0.5 = 0.125 at either end, so a fade starts
    // and ends slowly and is fastest halfway. The result is clamped to 0..1.
    float rate = (1.0f - 1.75f * std::fabs(value - 0.5f)) * speed * dt;
    if (on && value < 1.0f)
        value = std::fmin(1.0f, value + rate);
    else if (!on && value > 0.0f)
        value = std::fmax(0.0f, value - rate);
}

// tamperTime starts at FLT_MAX, which means no tamper has been seen yet; validityBlend then
// returns 0.
Dashboard::Dashboard() : tamperTime(FLT_MAX), quads(17), faders(17), ninePatches(17) {
    info.type = GraphicsInfo::kScreen;
}

Dashboard::~Dashboard() {
    // The registrations are dropped first. The dashboard then leaves the engine's graphics list,
    // which initialize joined only when an engine was given.
    registrations.clear();
    if (engine) engine->removeGraphics(this);
}

// Reads every setting from the current element. The levels are analysed only when levelsFile is
// set and levelsInit splits into exactly two pieces on ':'. The method always returns 0.
int Dashboard::deSerialize(TreeVisitor& v) {
    v.attr("name", &name)
        .attr("texture", &textureName)
        .attr("dashsize", &dashSize)
        .attr("margin", &margin)
        .attr("opacity", &opacity)
        .attr("gameoverheight", &gameOverHeight)
        .attr("featureBoxHeight", &featureBoxHeight)
        .attr("textureSize", &textureSize)
        .attr("masterScales", &masterScales)
        .attr("infobox", &infoBoxName)
        .attr("levelsFile", &levelsFile)
        .attr("levelsInit", &levelsInit);
    Vector<String> pieces = levelsInit.split(':');
    if (!levelsFile.isEmpty() && pieces.size() == 2) analyzeLevels();
    return 0;
}

void Dashboard::analyzeLevels() {
    // The level script replayed headless gives every sub-level's start and
    // end; without it the progress meter has no data for any level.
    levelReport.clear();
    // Reset to true so that a failed analysis leaves it true.
    scriptEnds = true;
    Vector<String> pieces = levelsInit.split(':');
    KoruvantLevelAnalyzer::Report report;
    KoruvantLevelAnalyzer analyzer(system);
    // Indexes pieces 0 and 1, so levelsInit must split into at least two pieces; deSerialize
    // checks for exactly two before it calls here.
    if (!system || !analyzer.analyze(levelsFile, pieces[0], pieces[1], report)) {
        logError("Dashboard %s: unable to analyze the levels file %s", name.c_str(), levelsFile.c_str());
        return;
    }
    scriptEnds = analyzer.reachedGameOver();
    // stepProgress finds an entry by its position (record index = major, entry index = minor), not
    // by the major and minor copied into it. The order of report.levels and subLevels is therefore
    // what counts.
    for (const KoruvantLevelAnalyzer::Level& level : report.levels) {
        LevelRecord record;
        for (const KoruvantLevelAnalyzer::SubLevel& sub : level.subLevels) {
            LevelEntry entry;
            entry.major = sub.level.major();
            entry.minor = sub.level.minor();
            entry.index = sub.index;
            entry.start = sub.start;
            entry.end = sub.end;
            record.entries.push_back(entry);
        }
        levelReport.push_back(record);
    }
}

void Dashboard::serialize(TreeBuilder& b) {
    // If the builder does not enter the element, nothing is written.
    if (!b.enter("Dashboard")) return;
    b.attr("name", name)
        .attr("texture", textureName)
        .attr("dashsize", dashSize)
        .attr("margin", margin)
        .attr("opacity", opacity)
        .attr("gameoverheight", gameOverHeight)
        .attr("featureBoxHeight", featureBoxHeight)
        .attr("textureSize", textureSize)
        .attr("masterScales", masterScales)
        .attr("infobox", infoBoxName);
    b.leave();
}

// The order matters. system is set before deSerialize so analyzeLevels can use it. The shader and
// texture exist before readChildren so the DashQuads can receive them. engine is set before
// readChildren so the logo, nine-patches and player get it. findComponents runs last, once the
// quads exist. The method returns 0.
int Dashboard::initialize(System* sys, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor& v, bool flag) {
    system = sys;
    glContext = context;
    deSerialize(v);
    shader = RefPtr<QuadShader>(new QuadShader(sys, context, String("dashboard")));
    if (context) texture = context->loadTexture(sys, textureName, kHudTextureFlags, String());
    fadedShader = RefPtr<QuadShader>(new QuadShader(sys, context, String("dashboard_faded")));
    digitShader = RefPtr<QuadShader>(new QuadShader(sys, context, String("dashboardDigits")));
    engine = graphicsEngine;
    readChildren(v, flag);
    // Without an engine the dashboard is never added to the graphics list, and never receives
    // animation or render callbacks.
    if (engine) {
        engine->addGraphics(this);
        registrations.push_back(engine->addAnimatable(this));
        registrations.push_back(engine->addRenderCallback(this));
    }
    if (context) gameOverTexture = context->loadTexture(sys, String("gameover.png"), kHudTextureFlags, String());
    // These batches hold no vertices until layout replaces them through makeBatch. Ring and health
    // use 6 floats per vertex (the sixth is the fade), digits and frame use 5.
    ringBatch = RefPtr<QuadBatch>(new QuadBatch(6));
    healthBatch = RefPtr<QuadBatch>(new QuadBatch(6));
    digitBatch = RefPtr<QuadBatch>(new QuadBatch(5));
    frameBatch = RefPtr<QuadBatch>(new QuadBatch(5));
    // dynamic_cast yields null when the named graphic exists but is not a DashboardInfoBox, which
    // takes the error branch below.
    infoBox = engine ? dynamic_cast<DashboardInfoBox*>(engine->findGraphics(infoBoxName)) : nullptr;
    if (infoBox) {
        // Filed again so that it comes after the dashboard in the screen list.
        engine->removeGraphics(infoBox);
        engine->addGraphics(infoBox);
    } else {
        logError("Dashboard is unable find infobox: %s", infoBoxName.c_str());
    }
    // scaleIndex 0 selects masterScales.x and 1 selects masterScales.y; toggleScale flips it and
    // animate blends between them.
    QuadBatch::setHudScale(scaleIndex == 0 ? masterScales.x : masterScales.y);

    // The star grows to 1.5 and back three times per 8 s loop, turns once
    // forwards between 2 s and 3.5 s and twice backwards from 6 s to 8 s.
    starTrack = RefPtr<TransformTrack>(new TransformTrack());
    const float turns[][2] = {{2.0f, 0.0f}, {3.5f, 360.0f}, {6.0f, 360.0f}, {8.0f, -360.0f}};
    for (const auto& t : turns) {
        TransformKey* k = new TransformKey();
        k->tag = 0;
        // Each rotation key turns about the z axis (0, 0, 1) by the angle held in w.
        k->value = Vec4f(0, 0, 1, t[1]);
        k->time = t[0];
        k->interpolation = 1;
        starTrack->addKey(TransformTrack::kRotation, k);
    }
    const float sizes[][2] = {{0.0f, 1.0f}, {1.0f, 1.5f}, {2.5f, 1.0f}, {3.0f, 1.0f}, {3.5f, 1.5f},
                              {4.5f, 1.0f}, {5.5f, 1.5f}, {6.5f, 1.0f}, {8.0f, 1.0f}};
    for (const auto& s : sizes) {
        TransformKey* k = new TransformKey();
        k->tag = 1;
        // Scale keys are uniform in x, y and z; w is unused.
        k->value = Vec4f(s[1], s[1], s[1], 0);
        k->time = s[0];
        k->interpolation = 1;
        starTrack->addKey(TransformTrack::kScale, k);
    }
    findComponents();
    return 0;
}

void Dashboard::readChildren(TreeVisitor& v, bool flag) {
    // Walks the dashboard's children. Components holds the quads, the logo and the nine-patches,
    // Configuration holds the show flags and Player builds the player. Other child names are
    // ignored.
    if (!v.enterFirstChild()) return;
    while (v.next()) {
        String child = v.name();
        if (child == kComponents) {
            if (!v.enterFirstChild()) continue;
            while (v.next()) {
                String element = v.name();
                if (element == kDashQuad) {
                    RefPtr<DashQuad> q(new DashQuad(shader, texture));
                    q->deSerialize(v, textureSize);
                    quads.set(q->getName(), q);
                    // Each quad gets a fader under its own name; findComponents later fetches the
                    // feature faders by these names.
                    faders.set(q->getName(), RefPtr<Fader>(new Fader()));
                } else if (element == kDashLogo) {
                    // Only the first DashLogo is kept; any later one is logged and skipped.
                    if (logo) {
                        logError("There is already one dash logo active!");
                        continue;
                    }
                    logo = RefPtr<DashLogo>(new DashLogo(texture, 0.45f));
                    logo->deSerialize(system, glContext, engine, v, textureSize);
                } else if (element == kDashNinePatch) {
                    RefPtr<DashNinePatch> n(new DashNinePatch());
                    n->deSerialize(system, glContext, engine, v, shader, texture, textureSize);
                    ninePatches.set(n->getName(), n);
                }
            }
            v.leave();
        } else if (child == kConfiguration) {
            v.attr("showLogo", &showLogo)
                .attr("showOpenGLFeatures", &showOpenGLFeatures)
                .attr("showMainDial", &showMainDial)
                .attr("showInstrumentation", &showInstrumentation)
                .attr("showPlayer", &showPlayer);
        } else if (child == kPlayer) {
            player = RefPtr<DashPlayer>(new DashPlayer());
            player->deSerialize(system, glContext, engine, v, flag);
            // Levels are encoded as major × 100 + minor, so 3 level records give a maximum of 200
            // (major 2, minor 0); an empty report gives −100. levelReport is already filled
            // because deSerialize ran before readChildren.
            player->setMaxLevel(int(levelReport.size()) * 100 - 100);
        }
    }
    v.leave();
}

// A missing component is logged and left null; drawPart and drawBar then skip it, so the dashboard
// still renders without it.
void Dashboard::findComponents() {
    for (int i = 0; i < kComponentCount; ++i) {
        auto* e = quads.find(String(kComponentNames[i]));
        parts[i] = e ? e->value : RefPtr<DashQuad>();
        if (!parts[i]) logError("Dashboard %s: no component \"%s\"; it is not drawn", name.c_str(), kComponentNames[i]);
    }
    // featureFaders keeps this order (reflections, shadows, bloom), which animate and
    // drawInstrumentation rely on.
    const Component features[3] = {kReflections, kShadows, kBloom};
    for (int i = 0; i < 3; ++i) {
        auto* e = faders.find(String(kComponentNames[features[i]]));
        featureFaders[i] = e && e->value ? e->value.get() : nullptr;
    }
}

// ---------------------------------------------------------------------------
// Operations of the logic twin.

void Dashboard::fadeIn() {
    // Only an idle dashboard starts fading in. The frame counter and sample start are reset
    // together, so measureFramerate divides frames since this call by the time since this call.
    if (state != 0) return;
    state = 1;
    timeInState = 0.0f;
    currentOpacity = 0.0f;
    frameCounter = 0;
    framerateSampleStart = float(clock);
}

void Dashboard::gameOver() {
    // Only a fully shown dashboard (state 4) goes to game over; earlier calls are ignored.
    if (state != 4) return;
    state = 5;
    timeInState = 0.0f;
    gameOverOpacity = 0.0f;
}

void Dashboard::setFramerate(float fps) {
    // Screenshot mode always shows 60. NaN and negative rates show 0, and everything else is
    // capped at 60, the top of the ring.
    if (screenShotMode)
        shownFramerate = 60.0f;
    else if (!(fps >= 0.0f))
        shownFramerate = 0.0f;
    else
        shownFramerate = std::fmin(fps, 60.0f);
}

void Dashboard::setHealth(float h) { health = screenShotMode ? 1.0f : h; }

// levelStartClock is refreshed even when the level is unchanged, so the progress bar restarts.
// previousLevel and levelChangeTime change only for a new value, and that change is what starts
// the digit cross-fade.
void Dashboard::setLevel(int value) {
    levelPreset = false;
    if (levelClock) levelStartClock = levelClock();
    if (value == level) return;
    previousLevel = level;
    level = value;
    levelChangeTime = float(clock);
}

void Dashboard::presetLevel(int value) {
    if (value <= 0 || level != 0) return;
    // Shown as it stands, without a cross-fade from the 0 it replaces.
    level = previousLevel = value;
    levelChangeTime = float(clock);
    levelPreset = true;
}

void Dashboard::setVulnerable(bool v) {
    vulnerable = v;
    vulnerableChangeTime = clock;
    if (player) player->setStar(v);
}

void Dashboard::setTampered(bool t) {
    if (screenShotMode) return;
    // Only the step from clean to tampered starts the mark's cross-fade: a
    // clean run told it is clean stays clean.
    if (!tampered && t) tamperTime = float(clock);
    tampered = t;
}

void Dashboard::toggleScale() {
    // A toggle is accepted only once the dashboard has begun fading in (state 3 or later) and the
    // previous scale blend has finished.
    if (clock - lastToggleTime > toggleDuration && state >= 3) {
        scaleIndex = (scaleIndex + 1) % 2;
        lastToggleTime = clock;
    }
}

void Dashboard::handleTouch(int phase, const DashPlayer::ActionFn& onAction, float x, float y) {
    // Touches go to the player only in states 2 to 4. A touch with x above 0.5 and y above 0.8
    // restarts the logo animation.
    if (player && state >= 2 && state <= 4) player->handleTouch(level, phase, onAction, x, y);
    if (x > 0.5f && y > 0.8f) logoStartTime = float(clock);
}

void Dashboard::showMessage(const String& text) {
    if (infoBox) infoBox->showMessage(text);
}

void Dashboard::addBloomUse() {
    // Feature 0 is bloom for the info box; animate reads the same index into the bloom fader.
    if (infoBox) infoBox->addFeatureUse(0);
}

void Dashboard::removeBloomUse() {
    if (infoBox) infoBox->removeFeatureUse(0);
}

// ---------------------------------------------------------------------------
// Layout.

void Dashboard::renderCallback(int pass, RenderInfo& ri) {
    // Only pass 0 does work. The light count is cached for the lights meter.
    if (pass != 0) return;
    lightCount = ri.lightCount(true) + ri.lightCount(false);
    // ringFaders reaches 15 only in layoutRing, so the first call always lays out. Later calls lay
    // out again only when the screen size differs from the one stored at the end of layout.
    if (ringFaders.size() == 15 && ri.screenWidth() == layoutWidth && ri.screenHeight() == layoutHeight) return;
    layout(ri);
}

RefPtr<QuadBatch> Dashboard::makeBatch(const char* what, int floats, int vertices, int indices,
                                       const RefPtr<QuadShader>& program, const RefPtr<Texture>& image) {
    RefPtr<QuadBatch> b(new QuadBatch(floats));
    // If allocation fails, the batch is returned without shader or texture; callers check its
    // vertices before filling it.
    if (!b->allocate(what, vertices, indices)) return b;
    b->shader = program;
    b->texture = image;
    return b;
}

// Builds 15 triangular wedges of 6° each, sweeping from 180° down to 90° around the dial centre
// (−0.659, c). The height is scaled by the aspect ratio so the arc stays round on screen. Example:
// for wedge 0 (180° to 174°), the first rim vertex lies at x = −0.659 − 0.302 = −0.961.
void Dashboard::layoutRing() {
    while (ringFaders.size() < 15) ringFaders.push_back(Fader());
    ringBatch = makeBatch("Dashboard ring", 6, 45, 45, fadedShader, texture);
    if (!ringBatch->vertices) return;
    float a = aspectRatio;
    // Places the centre 0.349 × aspect ratio below the top edge.
    float c = 1.0f - 0.302f * a - 0.047f * a;
    for (int k = 0; k < 15; ++k) {
        float g0 = (180.0f - 6.0f * float(k)) * kPi / 180.0f;
        float g1 = g0 - 6.0f * kPi / 180.0f;
        setVertex(*ringBatch, 3 * k, -0.659f, c, 406.0f / kAtlas, 824.0f / kAtlas);
        int i = 3 * k + 1;
        for (float g : {g0, g1}) {
            // The texture arc has a radius of 360 texels around texel (406, 824).
            setVertex(*ringBatch, i++, -0.659f + 0.302f * std::cos(g), c + 0.302f * a * std::sin(g),
                      406.0f / kAtlas + 360.0f / kAtlas * std::cos(g), 824.0f / kAtlas - 360.0f / kAtlas * std::sin(g));
        }
        // Each wedge lists its centre, then its second rim vertex, then its first.
        ringBatch->indices[3 * k] = uint16_t(3 * k);
        ringBatch->indices[3 * k + 1] = uint16_t(3 * k + 2);
        ringBatch->indices[3 * k + 2] = uint16_t(3 * k + 1);
    }
}

// Builds 10 stacked quads for the health bar. Quad k spans rows k and k + 1 (r = k + j / 2); even
// corners lie on the left edge, odd ones on the right.
void Dashboard::layoutHealth() {
    while (healthFaders.size() < 10) healthFaders.push_back(Fader());
    healthBatch = makeBatch("Dashboard health bar", 6, 40, 60, fadedShader, texture);
    if (!healthBatch->vertices) return;
    float a = aspectRatio;
    // Row pitch is 3.775 × 0.0667 / 10 ≈ 0.0252 times the aspect ratio, so the ten segments
    // together are about 0.252 × aspect ratio high.
    float pitch = 3.775f * 0.0667f * a / 10.0f;
    float base = 1.0f - 0.346f * a;
    const int pattern[6] = {0, 1, 3, 0, 3, 2};
    for (int k = 0; k < 10; ++k) {
        for (int j = 0; j < 4; ++j) {
            float r = float(k + j / 2);
            bool even = j % 2 == 0;
            setVertex(*healthBatch, 4 * k + j, even ? -0.6385f : -0.5718f, base + r * pitch,
                      (even ? 429.0f : 509.0f) / kAtlas, 829.0f / kAtlas - r * (302.0f / kAtlas) / 10.0f);
        }
        setQuadIndices(*healthBatch, k, pattern);
    }
}

void Dashboard::layoutDigits() {
    digitBatch = makeBatch("Dashboard digits", 5, 48, 72, digitShader, texture);
    if (digitBatch->vertices) {
        const int pattern[6] = {0, 1, 3, 0, 3, 2};
        // Glyphs 0..9 are digits. levelGlyph uses glyph 10 as the level separator and rateGlyphs
        // uses glyph 11 as the point. Glyph i spans u from 7/1024 + i × 0.0826 to one step
        // further, on a unit-square quad.
        for (int i = 0; i < 12; ++i) {
            for (int j = 0; j < 4; ++j) {
                float u = 7.0f / kAtlas + float(i + j % 2) * 0.08257243f;
                float v = j < 2 ? 1017.0f / kAtlas : 876.0f / kAtlas;
                setVertex(*digitBatch, 4 * i + j, float(j % 2), float(j / 2), u, v);
            }
            setQuadIndices(*digitBatch, i, pattern);
        }
    }
    // The digit positions and sizes are set even if the batch could not be allocated; drawGlyph
    // still draws through it.
    float a = aspectRatio;
    levelDigitSize = Vec2f(0.068f, 0.11452872f * a);
    levelDigitPos = Vec2f(-0.84f, 1.0f - 0.335f * a);
    levelDigitAdvance = Vec2f(0.0557377f, 0.0f);
    // Rate digits are 0.4 times the size of level digits and advance by 0.424 times the level
    // advance.
    rateDigitSize = Vec2f(0.4f * levelDigitSize.x, 0.4f * levelDigitSize.y);
    rateDigitPos = Vec2f(-0.744f, 1.0f - 0.191f * a);
    rateDigitAdvance = Vec2f(0.424f * levelDigitAdvance.x, 0.424f * levelDigitAdvance.y);
}

void Dashboard::layoutGameOver(int width, int height) {
    gameOverBatch = makeBatch("Dashboard game over", 5, 4, 6, shader, gameOverTexture);
    if (!gameOverBatch->vertices) return;
    // Keeps the image's 1024:122 shape on any screen. Example: gameOverHeight 0.2 on 1920×1080
    // gives a width of 0.2 × 8.393 × 0.5625 ≈ 0.944.
    Vec2f size(gameOverHeight * 1024.0f / 122.0f * float(height) / float(width), gameOverHeight);
    Vec2f corner(-0.5f * size.x, -0.5f * size.y);
    for (int j = 0; j < 4; ++j)
        setVertex(*gameOverBatch, j, corner.x + size.x * float(j % 2), corner.y + size.y * float(j / 2), float(j % 2),
                  1.0f - float(j / 2));
    const int pattern[6] = {0, 1, 3, 0, 3, 2};
    setQuadIndices(*gameOverBatch, 0, pattern);
}

// Eight vertices form three bands: a fixed top cap, a middle band stretched to featureBoxHeight,
// and a fixed bottom cap. The box therefore grows without stretching its edges.
void Dashboard::layoutFrame() {
    frameBatch = makeBatch("Dashboard feature frame", 5, 8, 18, shader, texture);
    if (!frameBatch->vertices) return;
    float a = aspectRatio;
    float h = featureBoxHeight * a;
    float top = 1.0f - 0.36f * a;
    float capTop = 0.03397028f * 0.395f * a;
    float capBottom = 0.12340426f * 0.395f * a;
    float x0 = -0.964f, x1 = -0.569f;
    const float rows[8][4] = {
        {x0, top, 530, 646},
        {x1, top, 1001, 646},
        {x1, top - capTop, 1001, 662},
        {x0, top - capTop, 530, 662},
        {x0, top - h + capTop, 530, 659},
        {x1, top - h + capTop, 1000, 659},
        {x1, top - h + capTop - capBottom, 1000, 717},
        {x0, top - h + capTop - capBottom, 530, 717},
    };
    for (int i = 0; i < 8; ++i)
        setVertex(*frameBatch, i, rows[i][0], rows[i][1], rows[i][2] / kAtlas, rows[i][3] / kAtlas);
    // Six triangles: two for the top cap (vertices 0 to 3), two for the middle (2 to 5) and two
    // for the bottom cap (4 to 7).
    const uint16_t idx[18] = {0, 2, 1, 0, 3, 2, 2, 3, 4, 2, 4, 5, 4, 6, 5, 4, 7, 6};
    for (int i = 0; i < 18; ++i) frameBatch->indices[i] = idx[i];
}

void Dashboard::layout(RenderInfo& ri) {
    // A zero or negative size is treated as 1 to keep the divisions below finite. layoutWidth and
    // layoutHeight still store the raw values that renderCallback compares.
    int width = ri.screenWidth() > 0 ? ri.screenWidth() : 1;
    int height = ri.screenHeight() > 0 ? ri.screenHeight() : 1;
    // The margin is given in pixels and becomes a screen fraction; a margin of 10 on a 1920-wide
    // screen gives 0.0052.
    hudOffset = Vec2f(margin / float(width), margin / float(height));
    aspectRatio = float(width) / float(height);
    if (infoBox) {
        float a = aspectRatio;
        // A dashSize with zero width gives a zero ratio instead of dividing by zero.
        float r = dashSize.x != 0.0f ? dashSize.y / dashSize.x : 0.0f;
        infoBox->setLayout(hudOffset, Vec2f(-0.951f, 1.0f - 0.764f * r * a - 0.005f * a), Vec2f(0.0f, 1.5f * r * a));
    }
    layoutRing();
    layoutHealth();
    layoutDigits();
    layoutGameOver(width, height);
    layoutFrame();
    GLContext* context = ri.glContext();
    // Batches are uploaded only after they are filled; one whose allocation failed is skipped.
    for (RefPtr<QuadBatch>* b : {&ringBatch, &healthBatch, &digitBatch, &gameOverBatch, &frameBatch})
        if (*b && (*b)->vertices) (*b)->upload(context);
    for (auto it = quads.begin(); it != quads.end(); ++it)
        if (it->value) it->value->build(ri);
    if (player) player->layout(ri, quads, ninePatches);
    if (logo) logo->build(ri);
    layoutWidth = ri.screenWidth();
    layoutHeight = ri.screenHeight();
}

// ---------------------------------------------------------------------------
// Animation.

void Dashboard::animate(float dt) {
    clock += double(dt);
    // clock follows the raw dt. The fades use step, which replaces a zero or negative dt with
    // 1/60, so fades, freeTime and the star keep moving even when clock stands still.
    float step = dt > 0.0f ? dt : 1.0f / 60.0f;
    freeTime += step;
    advanceState(step);
    if (logo && state >= 2) logo->animate(float(clock) - logoStartTime);
    stepRing(step);
    stepHealth(step);
    // The feature faders and the meters advance only while instrumentation is shown, so only such
    // dashboards write to the shared histories.
    if (showInstrumentation) {
        if (infoBox) {
            // Info-box feature 1 drives reflections, 2 drives shadows and 0 drives bloom.
            if (featureFaders[0]) featureFaders[0]->on = infoBox->isFeatureInUse(1);
            if (featureFaders[1]) featureFaders[1]->on = infoBox->isFeatureInUse(2);
            if (featureFaders[2]) featureFaders[2]->on = infoBox->isFeatureInUse(0);
        }
        for (auto it = faders.begin(); it != faders.end(); ++it)
            if (it->value) it->value->step(step);
        updateMeters(step, glContext ? glContext->drawCallCount() : 0, glContext ? glContext->primitiveCount() : 0);
    }
    if (showPlayer && player) player->animate(step);
    float current = scaleIndex == 0 ? masterScales.x : masterScales.y;
    float other = scaleIndex == 0 ? masterScales.y : masterScales.x;
    if (clock - lastToggleTime > toggleDuration) {
        QuadBatch::setHudScale(current);
    } else {
        // e rises from 0 to 1 over toggleDuration, moving the scale from the previous value to the
        // chosen one; halfway it is their mean.
        float e = float(smooth(lastToggleTime, lastToggleTime + toggleDuration, clock));
        QuadBatch::setHudScale(current * e + other * (1.0f - e));
    }
}

// The hold states wait holdTime each, state 3 fades the opacity in, and states 5 and 6 show game
// over. States 0 and 4 wait for fadeIn and gameOver.
void Dashboard::advanceState(float step) {
    float e = std::fmin(timeInState / fadeDuration, 1.0f);
    switch (state) {
        case 1:
            timeInState += step;
            if (timeInState > holdTime) {
                state = 2;
                timeInState = 0.0f;
                // The logo's animation time starts when state 2 begins, which is the first state
                // in which render draws the logo.
                logoStartTime = float(clock);
            }
            break;
        case 2:
            timeInState += step;
            if (timeInState > holdTime) {
                state = 3;
                timeInState = 0.0f;
            }
            break;
        case 3:
            timeInState += step;
            e = std::fmin(timeInState / fadeDuration, 1.0f);
            // Smoothstep up to the configured opacity; the info box follows the same value.
            currentOpacity = opacity * e * e * (3.0f - 2.0f * e);
            if (infoBox) infoBox->setOpacity(currentOpacity);
            if (timeInState > fadeDuration) state = 4;
            break;
        case 5: {
            timeInState += step;
            e = std::fmin(timeInState / fadeDuration, 1.0f);
            float s = e * e * (3.0f - 2.0f * e);
            gameOverOpacity = opacity * s;
            // The game-over image fades in while the heart and star fade out through dialFade.
            dialFade = 1.0f - s;
            if (timeInState > fadeDuration) {
                state = 6;
                gameOverPulseTime = 0.0f;
            }
            break;
        }
        case 6:
            gameOverPulseTime += step;
            // Oscillates between 0 and opacity with a period of 2π / 6 ≈ 1.05 s.
            gameOverOpacity = (std::sin(6.0f * gameOverPulseTime) + 1.0f) * opacity * 0.5f;
            break;
        default:
            break;
    }
}

void Dashboard::stepRing(float dt) {
    // Does nothing before layoutRing has filled 15 faders and 45 vertices, for example when
    // allocation failed.
    if (ringFaders.size() < 15 || !ringBatch || ringBatch->vertexCount() < 45) return;
    float f = shownFramerate / 60.0f;
    // Wedges 0..lit are on. At 30 fps, f = 0.5 and lit = rnd(7) = 7, so 8 wedges are lit; 0 fps
    // gives −1, so none are.
    int lit = f > 0.0f ? rnd(14.0f * std::fmin(f, 1.0f)) : -1;
    for (int k = 0; k < 15; ++k) {
        Fader& fader = ringFaders[size_t(k)];
        fader.on = k <= lit;
        fader.step(dt);
        // Writes the fade into the sixth float of the wedge's three vertices, then the batch is
        // pushed to the GPU again.
        for (int i = 0; i < 3; ++i) ringBatch->vertex(3 * k + i)[5] = fader.value;
    }
    ringBatch->updateVertices(ringBatch->context);
}

void Dashboard::stepHealth(float dt) {
    if (healthFaders.size() < 10 || !healthBatch || healthBatch->vertexCount() < 40) return;
    // Health 0.5 gives rnd(4.5) = 5 (halves round away from zero), so segments 0 to 5 are lit.
    // Full health lights all 10, and zero or negative health lights none.
    int lit = health > 0.0f ? rnd(9.0f * std::fmin(health, 1.0f)) : -1;
    for (int k = 0; k < 10; ++k) {
        Fader& fader = healthFaders[size_t(k)];
        fader.on = k <= lit;
        fader.step(dt);
        for (int j = 0; j < 4; ++j) healthBatch->vertex(4 * k + j)[5] = fader.value;
    }
    healthBatch->updateVertices(healthBatch->context);
}

void Dashboard::updateMeters(float dt, int drawCalls, int primitives) {
    // Averaged draw calls under 9 give 0, and log2 scaling reaches 1 at 32768. For example 64
    // calls give (6 − 3) / 12 = 0.25.
    int64_t calls = average(gDrawHistory, gDrawWrites, drawCalls);
    float batchTarget = calls < 9 ? 0.0f : std::fmin(1.0f, float((std::log2(double(calls)) - 3.0) / 12.0));
    int64_t prims = average(gPrimitiveHistory, gPrimitiveWrites, primitives);
    // Primitives up to 1000 give 0, and log10 scaling reaches 1 at 10⁸. For example 100000 gives
    // (5 − 3) / 5 = 0.4.
    float geoTarget = prims < 1001 ? 0.0f : std::fmin(1.0f, float((std::log10(double(prims)) - 3.0) / 5.0));
    // Fewer than 3 lights give 0, and 128 lights give 1. For example 8 lights give (3 − 1) / 6 ≈
    // 0.33.
    float lightsTarget = lightCount < 3 ? 0.0f : std::fmin(1.0f, float((std::log2(double(lightCount)) - 1.0) / 6.0));
    approach(batchValue, batchTarget, dt);
    approach(geoValue, geoTarget, dt);
    approach(lightsValue, lightsTarget, dt);
}

// ---------------------------------------------------------------------------
// Values drawn.

void Dashboard::measureFramerate() {
    // The shown rate freezes once game over begins.
    if (state >= 5) return;
    double elapsed = clock - double(framerateSampleStart);
    if (!(elapsed > 0.0)) return;
    float rate = float(std::fmin(60.0, double(frameCounter) / elapsed));
    float d = rate - shownDigits;
    // A rate that differs from the shown one by more than 0.1 counts as a change. Matching samples
    // do not reset the count, so any 10 differing samples start a cross-fade.
    if (d * d > 0.01f) ++digitChangeCount;
    if (digitChangeCount >= 10) {
        previousDigits = shownDigits;
        shownDigits = rate;
        digitChangeTime = float(clock);
        digitChangeCount = 0;
    }
}

// Slot 0 is value % 10, slot 1 is the separator and slot 2 is the hundreds digit. 305 gives 5,
// separator, 3, while 312 gives 2, separator, 3, because the minor part's tens digit has no slot.
int Dashboard::levelGlyph(int value, int slot) {
    if (value < 0) value = 0;
    if (slot == 1) return 10;
    return slot == 0 ? value % 10 : (value / 100) % 10;
}

// Produces tens, ones, point and tenths for a rate clamped to 0..99.9. Example: 59.96 gives 5, 9,
// point, then rnd(9.6) = 10, which is clamped to 9, so it reads 59.9.
void Dashboard::rateGlyphs(float rate, int glyphs[4]) {
    if (!(rate >= 0.0f)) rate = 0.0f;
    if (rate > 99.9f) rate = 99.9f;
    float whole = std::floor(rate);
    glyphs[0] = int(rate / 10.0f);
    glyphs[1] = int(std::fmod(rate, 10.0f));
    glyphs[2] = 11;
    int tenths = rnd(10.0f * (rate - whole));
    glyphs[3] = tenths > 9 ? 9 : tenths;
}

// Until setTampered first marks a tamper, tamperTime is FLT_MAX, the result is 0 and the clean
// mark is drawn.
float Dashboard::validityBlend() const { return float(smooth(tamperTime, double(tamperTime) + fadeTime, clock)); }

float Dashboard::vulnerableBlend() const {
    return float(smooth(vulnerableChangeTime, vulnerableChangeTime + fadeTime, freeTime));
}

float Dashboard::heartPulse() const {
    float t = freeTime;
    // Odd powers of sine give sharp peaks. The two terms make a double beat one radian apart,
    // repeating every 2π / 1.5 ≈ 4.2 s.
    float beat = std::pow(std::sin(1.5f * t), 11.0f) + std::pow(std::sin(1.5f * t - 1.0f), 11.0f);
    // The beat's amplitude grows from 0.1 at full health to 0.4 at zero health, on top of a base
    // scale of 0.9.
    return ((1.0f - health) * 0.3f + 0.1f) * std::fabs(beat) + 0.9f;
}

// Level 203 maps to levelReport[2].entries[3], and progress is the level-clock time since setLevel
// divided by that entry's length. Past 1 the bar pulses between 0.5 and 1. When progress falls,
// the new bar fades in over fadeTime while drawInstrumentation fades a full old bar out.
void Dashboard::stepProgress(float& pulse, float& resetFade) {
    pulse = 1.0f;
    if (state < 5) {
        int value = level < 0 ? 0 : level;
        int major = value / 100;
        int minor = value - 100 * major;
        // A preset level has not started yet: there is nothing to measure.
        if (!levelPreset && levelClock && size_t(major) < levelReport.size() &&
            size_t(minor) < levelReport[size_t(major)].entries.size()) {
            const LevelEntry& entry = levelReport[size_t(major)].entries[size_t(minor)];
            double length = entry.end - entry.start;
            // An entry that does not end after it starts holds no duration.
            if (length > 0.0) {
                progress = (levelClock() - levelStartClock) / length;
                if (progress > 1.0) pulse = 0.75f + 0.25f * float(std::sin(5.0 * clock));
            }
        }
    } else if (progress > 1.0) {
        pulse = 0.75f + 0.25f * float(std::sin(5.0 * clock));
    }
    if (progress > 1.0) progress = 1.0;
    // A drop in progress means a new level began; that moment starts the reset fade.
    if (lastProgress > progress) progressResetTime = clock;
    lastProgress = progress;
    resetFade = float(smooth(progressResetTime, progressResetTime + fadeTime, clock));
    if (resetFade < 1.0f) pulse *= resetFade;
}

// ---------------------------------------------------------------------------
// Drawing.

void Dashboard::drawPart(RenderInfo& ri, Component c, float alpha) {
    if (parts[c]) parts[c]->draw(ri, hudOffset, alpha);
}

void Dashboard::drawBar(RenderInfo& ri, Component c, const Vec2f& size, float alpha) {
    if (parts[c]) parts[c]->drawBar(ri, hudOffset, size, alpha);
}

void Dashboard::drawGlyph(RenderInfo& ri, int glyph, const Vec2f& p, const Vec2f& size, const Vec3f& colour,
                          float alpha) {
    // Only glyphs 0..11 exist in digitBatch.
    if (glyph < 0 || glyph > 11 || !digitBatch) return;
    float s = QuadBatch::hudScale();
    // Read right to left, the matrix sizes the unit glyph, places it relative to the top-left
    // corner, applies the HUD scale about that corner and then shifts by the margin offset. The
    // HUD therefore grows from the screen's top-left.
    Mat4f m = Mat4f::translation(Vec3f(hudOffset.x - 1.0f, 1.0f - hudOffset.y, 0.0f)) * Mat4f::scaling(Vec3f(s, s, s)) *
              Mat4f::translation(Vec3f(1.0f + p.x, p.y - 1.0f, 0.0f)) * Mat4f::scaling(Vec3f(size.x, size.y, 0.0f));
    Vec4f c(colour.x, colour.y, colour.z, 1.0f);
    // Each glyph owns 6 consecutive indices, starting at 6 × glyph.
    digitBatch->drawRange(ri, 6 * glyph, 6, m, alpha, &c);
}

// Returns at most 6 draws: one per slot, plus the old glyph while a slot is still cross-fading.
// Slot i sits (2 − i) advances from the start, so slot 0 is drawn rightmost.
int Dashboard::levelDigitDraws(GlyphDraw out[6]) const {
    int n = 0;
    double since = clock - double(levelChangeTime);
    for (int i = 0; i < 3; ++i) {
        Vec2f p(levelDigitPos.x + float(2 - i) * levelDigitAdvance.x,
                levelDigitPos.y + float(2 - i) * levelDigitAdvance.y);
        int now = levelGlyph(level, i), before = levelGlyph(previousLevel, i);
        float e = now != before ? float(smooth(0.0, fadeTime, since)) : 1.0f;
        out[n++] = GlyphDraw{now, p, currentOpacity * e};
        if (now != before && since < fadeTime) out[n++] = GlyphDraw{before, p, currentOpacity * (1.0f - e)};
    }
    return n;
}

// Only the tens and ones cross-fade, and only until e reaches 0.99. That makes at most 2 + 2 + 1 +
// 1 = 6 draws. The point sits at 1.92 advances and the tenths at 2.25.
int Dashboard::rateDigitDraws(GlyphDraw out[6]) const {
    int n = 0;
    float e = float(smooth(digitChangeTime, double(digitChangeTime) + fadeTime, clock));
    int now[4], before[4];
    rateGlyphs(shownDigits, now);
    rateGlyphs(previousDigits, before);
    const Vec2f& a = rateDigitAdvance;
    const Vec2f offsets[4] = {Vec2f(0, 0), a, Vec2f(1.92f * a.x, a.y), Vec2f(2.25f * a.x, a.y)};
    for (int i = 0; i < 4; ++i) {
        Vec2f p(rateDigitPos.x + offsets[i].x, rateDigitPos.y + offsets[i].y);
        // The point and the tenths have no previous glyph.
        if (i < 2 && e < 0.99f && now[i] != before[i]) {
            out[n++] = GlyphDraw{now[i], p, currentOpacity * e};
            out[n++] = GlyphDraw{before[i], p, currentOpacity * (1.0f - e)};
        } else {
            out[n++] = GlyphDraw{now[i], p, currentOpacity};
        }
    }
    return n;
}

void Dashboard::drawMainDial(RenderInfo& ri) {
    drawPart(ri, kMainDial, currentOpacity);
    if (ringBatch) ringBatch->draw(ri, 45, hudOffset, currentOpacity);
    float e = vulnerableBlend();
    // fading stays true for fadeTime after the last setVertivity change, letting the outgoing
    // heart or star and the health bar fade out.
    bool fading = double(freeTime) - vulnerableChangeTime < double(fadeTime);
    if ((vulnerable || fading) && healthBatch)
        healthBatch->draw(ri, 60, hudOffset, currentOpacity * (vulnerable ? e : 1.0f - e));
    GlyphDraw g[6];
    int n = levelDigitDraws(g);
    for (int i = 0; i < n; ++i) drawGlyph(ri, g[i].glyph, g[i].position, levelDigitSize, levelColor, g[i].alpha);
    measureFramerate();
    n = rateDigitDraws(g);
    for (int i = 0; i < n; ++i) drawGlyph(ri, g[i].glyph, g[i].position, rateDigitSize, rateColor, g[i].alpha);
    float l = validityBlend();
    if (l >= 1.0f) {
        drawPart(ri, kRunTampered, currentOpacity);
    } else if (l <= 0.0f) {
        drawPart(ri, kRunClean, currentOpacity);
    } else {
        drawPart(ri, kRunTampered, currentOpacity * l);
        drawPart(ri, kRunClean, currentOpacity * (1.0f - l));
    }
    if (vulnerable || fading) {
        float p = heartPulse();
        drawBar(ri, kHeart, Vec2f(p, p), currentOpacity * dialFade * (vulnerable ? e : 1.0f - e));
    }
    if ((!vulnerable || fading) && parts[kStar]) {
        float a = aspectRatio;
        Mat4f m = starTrack ? starTrack->sample(freeTime) : Mat4f::scaling(Vec3f(1, 1, 1));
        // Dividing y by the aspect ratio before the track and multiplying it back afterwards makes
        // the rotation happen in square space. The star then keeps its shape on wide screens.
        parts[kStar]->setTransform(Mat4f::scaling(Vec3f(1.0f, a, 1.0f)) * m *
                                   Mat4f::scaling(Vec3f(1.0f, 1.0f / a, 1.0f)));
        drawBar(ri, kStar, Vec2f(1.0f, 1.0f), currentOpacity * dialFade * (vulnerable ? 1.0f - e : e));
    }
}

void Dashboard::drawInstrumentation(RenderInfo& ri) {
    drawPart(ri, kInstrumentation, currentOpacity);
    const struct {
        Component part;
        float value;
    } meters[3] = {{kGeoMeter, geoValue}, {kBatchMeter, batchValue}, {kLightsMeter, lightsValue}};
    for (const auto& m : meters)
        if (m.value > 0.01f) drawBar(ri, m.part, Vec2f(m.value, 1.0f), currentOpacity);
    float pulse = 1.0f, resetFade = 1.0f;
    stepProgress(pulse, resetFade);
    // The old bar is drawn full width at half opacity, fading out as resetFade rises.
    if (resetFade < 1.0f) drawBar(ri, kProgressMeter, Vec2f(1.0f, 1.0f), currentOpacity * (1.0f - resetFade) * 0.5f);
    if (progress > 0.0) drawBar(ri, kProgressMeter, Vec2f(float(progress), 1.0f), pulse * currentOpacity);
    if (!infoBox) return;
    const Component icons[3] = {kReflections, kShadows, kBloom};
    // The feature icons need the info box, which is what drives their faders.
    for (int i = 0; i < 3; ++i)
        if (featureFaders[i] && featureFaders[i]->value > 0.0f)
            drawPart(ri, icons[i], currentOpacity * featureFaders[i]->value);
}

void Dashboard::render(RenderInfo& ri) {
    // Counted on every call, even in state 0; measureFramerate divides this count by time.
    ++frameCounter;
    if (state == 0) return;
    if (showLogo && logo) {
        // With the logo shown, state 1 draws nothing; without it, states 1 and 2 both draw nothing
        // because of the check below.
        if (state == 1) return;
        logo->draw(ri, hudOffset, opacity);
    }
    if (state < 3) return;
    if (showMainDial) drawMainDial(ri);
    if (showInstrumentation) drawInstrumentation(ri);
    if (showOpenGLFeatures) {
        if (featureBoxHeight > 0.0f && frameBatch) frameBatch->draw(ri, 18, hudOffset, currentOpacity);
        if (infoBox) infoBox->draw(ri, quads, ninePatches);
    }
    // The player is drawn only until game over.
    if (showPlayer && state <= 4 && player) player->render(ri, currentOpacity);
    if (state >= 5 && gameOverBatch)
        gameOverBatch->draw(ri, 6, Vec2f(1.0f, 1.0f), Vec2f(0.0f, 0.0f), Vec2f(0.0f, 0.0f), gameOverOpacity);
}
