/*
 * Keeps a list of feature rows, each with a title text and a three-way state, and draws them with
 * the sprites and nine-patches the caller lends it. initialize reads the attributes and "Feature"
 * children, puts the VAO row first, loads the glyph sheet and text programs when a GL context
 * exists, and then probes the capabilities to raise each row's state. Titles are built in the
 * pass-0 render callback and rebuilt when the aspect factors change. animate advances the box
 * clock that timestamps state changes, and iconFor turns the time since a change into a two-step
 * cross-fade. Other objects report feature names and built-in slot uses through
 * activate/deactivate and add/removeFeatureUse.
 */
#include "DashboardInfoBox.h"

#include <cfloat>
#include <cstring>

#include "core/Easing.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

// Keys looked up in the sprite and nine-patch maps passed to draw; a key the maps lack draws
// nothing.
const String kFeatNA("featNA");
const String kFeatReady("featReady");
const String kFeatActive("featActive");
const String kFrame("frame");

}  // namespace

DashboardInfoBox::DashboardInfoBox() { info.type = GraphicsInfo::kScreen; }

DashboardInfoBox::~DashboardInfoBox() {
    // The animatable and render-callback tokens are released before the object leaves the engine;
    // engine is set only when initialize was given one.
    tokens.clear();
    if (engine) engine->removeGraphics(this);
}

void DashboardInfoBox::render(RenderInfo&) {}

int DashboardInfoBox::initialize(System* system, GLContext* context, GraphicsEngine* graphicsEngine,
                                 TreeVisitor& visitor, bool update) {
    // An update re-reads only the attributes, because deSerialize skips the children then, so rows
    // and loaded resources stay as they are.
    if (update) return deSerialize(visitor, true);
    glContext = context;
    // Texts made before the first pass-0 callback get the viewport's
    // metrics instead of 0 / 0.
    aspect = Vec2f(1.0f, 1.0f);
    if (context) {
        GLint viewport[4] = {0, 0, 0, 0};
        gl.GetIntegerv(GL_VIEWPORT, viewport);
        // The ratio is height over width: a 1920 x 1080 viewport gives (1, 0.5625), and an empty
        // viewport keeps (1, 1).
        if (viewport[2] > 0 && viewport[3] > 0) aspect = Vec2f(1.0f, float(viewport[3]) / float(viewport[2]));
        // The VAO row is pushed before deSerialize, so it is always the first row, ahead of every
        // "Feature" child.
        addVaoRow(context->capabilities());
    } else {
        addVaoRow(GLCapabilities());
    }
    deSerialize(visitor, false);
    if (context) {
        font = context->loadTexture(system, String("monoalphabet.png"), kHudTextureFlags, String());
        textProgram = DashText::makeTextProgram(system, context, String("DashBoardInfo"), false);
        backgroundProgram = RefPtr<UniformSet>(new UniformSet(system, context, String("black")));
        backgroundProgram->addAttributeByName(String("a_vertex"), false)
            .addMat4UniformByName(String("u_transform"), false);
    }
    if (graphicsEngine) {
        engine = graphicsEngine;
        engine->addGraphics(this);
        tokens.push_back(engine->addAnimatable(this));
        tokens.push_back(engine->addRenderCallback(this));
    }
    // Probing comes last, after the children have added their rows; without a context, default
    // capabilities are probed.
    probeFeatures(context ? context->capabilities() : GLCapabilities());
    return 0;
}

void DashboardInfoBox::addVaoRow(const GLCapabilities& caps) {
    features.push_back(RefPtr<Feature>(new Feature()));
    Feature& vao = *features.last();
    vao.name = String("VAO");
    vao.title = String("Vertex Array Object");
    // With VAOs the row starts at one use, so a single deactivate takes it from 1 to 0 and back to
    // Ready.
    vao.useCount = caps.vertexArrayObjects ? 1 : 0;
}

void DashboardInfoBox::probeFeatures(const GLCapabilities& caps) {
    for (RefPtr<Feature>& f : features) {
        const char* n = f->name.c_str();
        if (!std::strcmp(n, "VAO")) {
            // Probing only raises a row from NotAvailable: VAO becomes Active at once, the others
            // Ready. A row whose capability is missing stays NotAvailable and is skipped by
            // activate and deactivate.
            if (caps.vertexArrayObjects) f->state = Active;
        } else if (!std::strcmp(n, "InstancedRendering")) {
            if (caps.hasFeature(0)) f->state = Ready;
        } else if (!std::strcmp(n, "Tessellation")) {
            if (caps.hasFeature(1)) f->state = Ready;
        } else if (!std::strcmp(n, "MultipleRenderTargets")) {
            if (caps.multipleRenderTargets) f->state = Ready;
        } else {
            // A row with any other name stays NotAvailable.
            logError("Didn't initialize feature called: %s", n);
        }
    }
}

int DashboardInfoBox::deSerialize(TreeVisitor& v, bool update) {
    v.attr("name", &name)
        .attr("texture", &texture)
        .attr("charsPerSide", &charsPerSide)
        .attr("charWidth", &charWidth)
        .attr("charSpacingFactor", &charSpacingFactor)
        .attr("textureDimension", &textureDimension);
    // Children are read only without update and only when a first child exists; each "Feature"
    // appends a row, so every such call adds rows again.
    if (update || !v.enterFirstChild()) return 0;
    while (v.next()) {
        String child = v.name();
        if (child.isEmpty()) continue;
        if (child == "Feature") {
            features.push_back(RefPtr<Feature>(new Feature()));
            v.attr("name", &features.last()->name).attr("title", &features.last()->title);
        } else {
            logError("%s do not support %s", "deSerialize", child.c_str());
        }
    }
    v.leave();
    return 0;
}

void DashboardInfoBox::serialize(TreeBuilder& b) {
    if (!b.enter("DashboardInfoBox")) return;
    b.attr("name", name)
        .attr("texture", texture)
        .attr("charsPerSide", charsPerSide)
        .attr("charWidth", charWidth)
        .attr("charSpacingFactor", charSpacingFactor)
        .attr("textureDimension", textureDimension);
    b.leave();
}

void DashboardInfoBox::renderCallback(int pass, RenderInfo& renderInfo) {
    // With this test, titles are built on the first pass-0 call and again only when either aspect
    // factor differs from the stored one.
    if (pass != 0) return;
    Vec2f factors(renderInfo.aspectFactors()[0], renderInfo.aspectFactors()[1]);
    if (titlesBuilt && factors.x == aspect.x && factors.y == aspect.y) return;
    aspect = factors;
    buildTitles();
}

void DashboardInfoBox::buildTitles() {
    titlesBuilt = true;
    for (RefPtr<Feature>& f : features) {
        // Each text is given the addresses of charsPerSide and aspect rather than their values;
        // every row's title is replaced, not reused.
        RefPtr<DashText> t(new DashText(font, textProgram, RefPtr<UniformSet>(), f->title, &charsPerSide, charWidth,
                                        charSpacingFactor, FLT_MAX, &aspect, glContext));
        t->build(Vec2f(), 0, false);
        f->text = t;
    }
}

void DashboardInfoBox::animate(float dt) {
    clock += dt;
    for (RefPtr<Feature>& f : features)
        if (f->text) f->text->animate(dt);
}

void DashboardInfoBox::setState(Feature& f, int state) {
    // previousState is written on every call, but changeTime moves only on a real change, so
    // repeated activations do not restart the icon fade.
    int old = f.state;
    f.previousState = old;
    f.state = state;
    if (old != state) f.changeTime = clock;
}

void DashboardInfoBox::activateFeature(const String& featureName) {
    for (RefPtr<Feature>& f : features) {
        // Rows whose capability was missing are skipped; every row with a matching name is
        // updated, duplicates included.
        if (!(f->name == featureName) || f->state == NotAvailable) continue;
        int before = f->useCount++;
        // useCount is post-incremented, so the row turns Active whenever its count before the
        // increment was 0 or more.
        if (before >= 0) setState(*f, Active);
    }
}

void DashboardInfoBox::deactivateFeature(const String& featureName) {
    for (RefPtr<Feature>& f : features) {
        if (!(f->name == featureName) || f->state == NotAvailable) continue;
        int before = f->useCount--;
        // The row returns to Ready when the count before the decrement was 1 or less: after two
        // activations, 2 to 1 stays Active and 1 to 0 goes Ready.
        if (before <= 1) setState(*f, Ready);
    }
}

void DashboardInfoBox::addFeatureUse(int slot) {
    // Slots 0..2 are the three built-in features; their counts only feed isFeatureInUse and never
    // touch the rows.
    if (slot < 0 || slot > 2) {
        logError("DashboardInfoBox[%s]: no built-in feature %d", name.c_str(), slot);
        return;
    }
    ++builtinUses[slot];
}

void DashboardInfoBox::removeFeatureUse(int slot) {
    if (slot < 0 || slot > 2) {
        logError("DashboardInfoBox[%s]: no built-in feature %d", name.c_str(), slot);
        return;
    }
    --builtinUses[slot];
}

bool DashboardInfoBox::isFeatureInUse(int slot) const { return slot >= 0 && slot <= 2 && builtinUses[slot] > 0; }

void DashboardInfoBox::setLayout(const Vec2f& hudOffset, const Vec2f& topRow, const Vec2f& step) {
    offset = hudOffset;
    position = topRow;
    // The line step is vertical and downward, four glyph widths scaled by step.y: with charWidth
    // 0.028 and step.y 1, each row sits 0.112 below the last. The x of step is not used.
    lineStep = Vec2f(0.0f, -4.0f * charWidth * step.y);
}

DashboardInfoBox::IconDraw DashboardInfoBox::iconFor(const Feature& f) const {
    if (f.state == NotAvailable) return IconDraw{&kFeatNA, opacity};
    // The initial changeTime of -100 puts a row that never changed long past its fade, so it shows
    // its settled icon.
    float elapsed = clock - f.changeTime;
    float half = 0.5f * f.fadeDuration;
    // The fade always starts from the other icon of the two.
    const String* from = f.state == Active ? &kFeatReady : &kFeatActive;
    const String* to = f.state == Active ? &kFeatActive : &kFeatReady;
    // The first half fades the old icon out and the second fades the new one in, so the two never
    // overlap: with the default 0.75 s, the old icon is gone at 0.375 s and the new one is fully
    // shown at 0.75 s.
    if (elapsed < half) return IconDraw{from, opacity * (1.0f - smoothStep(0.0f, half, elapsed))};
    return IconDraw{to, opacity * smoothStep(half, f.fadeDuration, elapsed)};
}

void DashboardInfoBox::draw(RenderInfo& renderInfo, HashMap<String, RefPtr<DashQuad>>& sprites,
                            HashMap<String, RefPtr<DashNinePatch>>& ninePatches) {
    // Nothing, the message box included, is drawn while the opacity is 0.
    if (opacity <= 0.0f) return;
    Vec4f titleColour(0.8f, 0.8f, 0.75f, opacity);
    Vec2f row = position;
    for (RefPtr<Feature>& f : features) {
        if (!f->text) continue;
        // The row advances before it is drawn, so the first title sits one line step below
        // position.
        row = Vec2f(row.x + lineStep.x, row.y + lineStep.y);
        f->text->draw(renderInfo, titleColour, offset, row, true, false);
        // The icon is lifted by 1.75 glyph widths scaled by aspect.x / aspect.y and placed 0.285
        // right of the row's start; a zero aspect.y leaves it unlifted.
        float up = aspect.y != 0.0f ? charWidth * 1.75f * aspect.x / aspect.y : 0.0f;
        Vec2f iconOrigin(row.x + 0.285f, row.y + up);
        IconDraw icon = iconFor(*f);
        if (auto* sprite = sprites.find(*icon.sprite))
            if (sprite->value) sprite->value->drawAt(renderInfo, offset, iconOrigin, icon.alpha);
    }
    if (messageLines.empty()) return;
    // The frame is one line taller than the message: with three lines and a step of -0.112, h is
    // -0.448, and the nine-patch is built 0.7 wide and 0.448 high.
    float n = float(messageLines.size() + 1);
    float h = lineStep.y * n;
    if (auto* frame = ninePatches.find(kFrame)) {
        if (frame->value) {
            frame->value->build(renderInfo, 0.7f, -h);
            frame->value->draw(renderInfo, Vec2f(-0.35f, h - 0.25f - lineStep.y), 0.5f);
        }
    }
    // Message lines start at a fixed point and are drawn without the HUD offset, in half-opaque
    // white.
    Vec2f textPos(0.0f, -0.25f);
    Vec4f lineColour(1.0f, 1.0f, 1.0f, 0.5f);
    for (RefPtr<Feature>& line : messageLines) {
        if (!line->text) continue;
        line->text->draw(renderInfo, lineColour, Vec2f(), textPos, false, false);
        textPos = Vec2f(textPos.x + lineStep.x, textPos.y + lineStep.y);
    }
}

void DashboardInfoBox::showMessage(const String& text) {
    // Lines are appended after any shown before; nothing here removes them.
    Vector<String> pieces = text.split('\n');
    for (const String& piece : pieces) {
        messageLines.push_back(RefPtr<Feature>(new Feature()));
        RefPtr<DashText>& line = messageLines.last()->text;
        line = RefPtr<DashText>(new DashText(font, textProgram, RefPtr<UniformSet>(), piece, &charsPerSide, charWidth,
                                             charSpacingFactor, FLT_MAX, &aspect, glContext));
        line->build(1);
    }
}

RefPtr<DashText> DashboardInfoBox::makeText(const String& text) {
    // Unlike the titles, these texts get the background program and twice the glyph width.
    return RefPtr<DashText>(new DashText(font, textProgram, backgroundProgram, text, &charsPerSide,
                                         float(2.0 * double(charWidth)), charSpacingFactor, FLT_MAX, &aspect,
                                         glContext));
}

RefPtr<IInfoTextQuad> DashboardInfoBox::makeTextQuad(const String& text) { return makeText(text); }
