/*
 * Implements the banner overlay. initialize reads the element, loads the letter atlas and two
 * programs when there is a GL context, and registers the object with the graphics engine as
 * graphics, animatable and render callback, keeping the returned tokens. renderCallback records
 * the frame's aspect factors on pass 0. announce hands the address of those factors and of
 * charsPerSide to each new DashText. animate advances every banner and compacts the list in place,
 * and render draws the banners that remain in list order.
 */
#include "Announcer.h"

#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

// The banners' character width in clip units, for lines that fit.
const float kCharWidth = 0.045f;

}  // namespace

// The overlay flag is set here, before initialize hands the object to the engine.
Announcer::Announcer() { info.overlay = true; }

// The tokens from addAnimatable and addRenderCallback are dropped before the graphics is removed.
// engine stays null unless initialize received a graphics engine.
Announcer::~Announcer() {
    tokens.clear();
    if (engine) engine->removeGraphics(this);
}

// Returns 0 whatever the visitor finds.
int Announcer::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name)
        .attr("texture", &texture)
        .attr("charsPerSide", &charsPerSide)
        .attr("textureDimension", &textureDimension)
        .attr("verticalOffset", &verticalOffset);
    return 0;
}

void Announcer::serialize(TreeBuilder& b) {
    if (!b.enter("Announcer")) return;
    b.attr("name", name)
        .attr("texture", texture)
        .attr("charsPerSide", charsPerSide)
        .attr("textureDimension", textureDimension)
        .attr("verticalOffset", verticalOffset);
    b.leave();
}

int Announcer::initialize(System* system, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor& v,
                          bool flag) {
    // The position is fixed before the element is read, because the element names no position.
    position = Vec3f(0.0f, 0.0f, 100.0f);
    deSerialize(v, flag);
    glContext = context;
    if (context) {
        // The banners always use the letter atlas, whatever "texture" says.
        font = context->loadTexture(system, String("tovialphabet.png"), kHudTextureFlags, String());
        textProgram = RefPtr<UniformSet>(new UniformSet(system, context, String("announcer")));
        textProgram->addMat4UniformByName(String("u_transform"), false)
            .addIntUniformByName(String("u_sampler"), false)
            .addAttributeByName(String("a_vertex"), false)
            .addTexCoordAttributeByName(String("a_texcoord"), false);
        backgroundProgram = RefPtr<UniformSet>(new UniformSet(system, context, String("black")));
        backgroundProgram->addMat4UniformByName(String("u_transform"), false)
            .addAttributeByName(String("a_vertex"), false);
    }
    // Without a graphics engine nothing is registered, no tokens are kept and the destructor skips
    // removeGraphics.
    if (graphicsEngine) {
        engine = graphicsEngine;
        engine->addGraphics(this);
        tokens.push_back(engine->addAnimatable(this));
        tokens.push_back(engine->addRenderCallback(this));
    }
    return 0;
}

void Announcer::renderCallback(int pass, RenderInfo& ri) {
    // Only pass 0 updates aspect, so a banner made later in the frame still sees the factors of
    // the frame's first pass.
    if (pass == 0) aspect = Vec2f(ri.aspectFactors()[0], ri.aspectFactors()[1]);
}

void Announcer::announce(const String& text, float duration) {
    const float spacing = 0.1f;
    float width = DashText::fittedCharWidth(text, kCharWidth, spacing, DashText::kScreenLineWidth);
    // No background program is missing here: every banner gets both programs and the atlas, and
    // these are null when initialize had no GL context.
    RefPtr<DashText> banner(new DashText(font, textProgram, backgroundProgram, text, &charsPerSide, width, spacing,
                                         duration, &aspect, glContext));
    banner->setBannerY(verticalOffset);
    banner->buildBanner();
    banners.push_back(banner);
}

void Announcer::clear() { banners.clear(); }

void Announcer::animate(float dt) {
    // Every banner advances; those still showing move up over the finished
    // ones, which are released at the end.
    size_t kept = 0;
    // Compaction keeps the order of the surviving banners. With A, B and C where B has finished, A
    // stays at 0, C moves to 1 and kept ends at 2.
    for (size_t i = 0; i < banners.size(); ++i) {
        // The local reference holds the banner while its slot is overwritten, including when kept
        // equals i.
        RefPtr<DashText> banner = banners[i];
        if (banner->animate(dt)) banners[kept++] = banner;
    }
    // The banners beyond kept are removed from the back, so each removeAt takes the last element.
    for (size_t i = banners.size(); i > kept; --i) banners.removeAt(i - 1);
}

void Announcer::render(RenderInfo& ri) {
    for (size_t i = 0; i < banners.size(); ++i) banners[i]->render(ri);
}
