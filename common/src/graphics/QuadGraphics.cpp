/*
 * Builds the screen-space quad object from its read description, loads its textures and GL
 * buffers, and files it with the engine. activate must run after deSerialize and before drawing:
 * it sets the system wrapper that atlas reading needs and creates the buffers that later rebuilds
 * check for. Quads can be appended or removed afterwards; each change keeps the transparency flags
 * and touch captures consistent. Atlas sprites are matched to quads by base name, ignoring
 * extensions, and layout results are published per quad name as outlets.
 */
#include "graphics/QuadGraphics.h"

#include <cstring>
#include <unordered_set>

#include "core/Log.h"
#include "core/PathUtils.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "system/System.h"

namespace {

// The length of a sprite or quad name without its extension.
int baseLengthOf(const char* text, size_t length) {
    // Searches from the end so only the last dot counts: "icon.big.png" (12) gives 8, a name
    // without a dot keeps its full length, and length 0 gives 0.
    for (size_t i = length; i-- > 0;)
        if (text[i] == '.') return int(i);
    return int(length);
}

}  // namespace

QuadGraphics::Quad::Quad() {
    // A quad not yet laid out has an empty rectangle and zero uv scale.
    layoutResult.rect = Rect();
    layoutResult.uvOrigin = Vec2f(0.0f, 0.0f);
    layoutResult.uvScale = Vec2f(0.0f, 0.0f);
    layoutResult.uvOffset = Vec2f(0.0f, 0.0f);
    layoutResult.transform.identity();
}

QuadGraphics::Quad::~Quad() {}

QuadGraphics::QuadGraphics() {}

QuadGraphics::~QuadGraphics() {
    // The engine keeps a plain pointer in its screen list.
    if (engine) engine->removeGraphics(this);
    // Zero means activate never generated the buffer.
    if (indexBuffer != 0) gl.DeleteBuffers(1, &indexBuffer);
    if (vertexBuffer != 0) gl.DeleteBuffers(1, &vertexBuffer);
}

int QuadGraphics::initialize(System* sys, GLContext* context, GraphicsEngine* eng, TreeVisitor& v, bool update) {
    // A failed read is returned before anything is loaded; an update only rereads fields and keeps
    // the resources already made.
    int result = deSerialize(v, update);
    if (result != 0) return result;
    if (update) return 0;
    activate(sys, context, eng);
    return 0;
}

bool QuadGraphics::readAtlas(TextureAtlas& atlas, const TextureAtlas::SpriteCallback& onSprite) {
    String path = joinPath(String("textures/"), textureAtlasName);
    RefPtr<Resource> resource = system ? system->getResource(path) : RefPtr<Resource>();
    if (!resource) {
        logError("Failed to read texture atlas \"%s\"", textureAtlasName.c_str());
        return false;
    }
    // Returns true even when some sprites fail to parse; those are logged and skipped one by one.
    TextureAtlas::parse(atlas, system.get(), resource, [this, &onSprite](const TextureAtlas::Sprite& sprite) {
        if (!sprite.name) {
            logError("Failed to parse \"%s\"", textureAtlasName.c_str());
            return;
        }
        onSprite(sprite);
    });
    return true;
}

void QuadGraphics::activate(System* sys, GLContext* context, GraphicsEngine* eng) {
    // Set first: readAtlas and the texture loads below read system.
    system = sys->createWrapper();
    glContext = context;
    engine = eng;
    info.type = GraphicsInfo::kScreen;
    info.shaderName = "tex_op";

    if (!textureAtlasName.isEmpty()) {
        TextureAtlas atlas;
        // Every sprite is offered to every quad; applySprite keeps only matching names.
        readAtlas(atlas, [this, &atlas](const TextureAtlas::Sprite& sprite) {
            String spriteName(sprite.name, 0, sprite.nameLength);
            int baseLength = baseLengthOf(sprite.name, sprite.nameLength);
            for (RefPtr<Quad>& q : quads) applySprite(atlas, *q, spriteName.c_str(), sprite, baseLength);
        });
    }
    if (!textureName.isEmpty()) {
        texture = glContext->loadTexture(system.get(), textureName,
                                         useFiltering ? kFilteredTextureFlags : kUnfilteredTextureFlags, String());
        textured = true;
    }
    for (RefPtr<Quad>& q : quads) loadQuadTexture(*q);
    updateTransparency();
    // The buffers exist before createPrograms and buildMesh, and later rebuilds test vertexBuffer
    // to know activation happened.
    gl.GenBuffers(1, &indexBuffer);
    gl.GenBuffers(1, &vertexBuffer);
    createPrograms();
    buildMesh();
    tokens.push_back(eng->addRenderCallback(static_cast<RenderCallback*>(this)));
    tokens.push_back(eng->addAnimatable(static_cast<Animatable*>(this)));
    eng->addGraphics(this);
    // The engine's file bit at activation time decides which render passes draw this object.
    renderMask = eng->currentFileBit;
}

RefPtr<QuadGraphics::Quad> QuadGraphics::appendQuad(TreeVisitor& v) {
    RefPtr<Quad> quad(new Quad());
    // The name is read before the rest, since applySprite falls back to it when no sprite is
    // given.
    v.attr("name", &quad->name);
    parseQuad(*quad, v, false);
    quads.push_back(quad);
    // 0 marks a quad known to carry text that has no text texture yet.
    if (!quad->text.isEmpty() || !quad->textKey.isEmpty()) quad->textWidth = 0;

    if (quad->textureName.isEmpty() && !quad->sprite.isEmpty()) {
        const String& key = quad->sprite;
        int keyBase = baseLengthOf(key.c_str(), key.length());
        // A cached sprite avoids rereading the atlas; on a miss the whole atlas is read, every
        // sprite cached, and only the matching one applied.
        if (spriteCache.contains(key)) {
            TextureAtlas atlas;
            atlas.imagePath = spriteCacheImage;
            applySprite(atlas, *quad, key.c_str(), spriteCache.get(key), keyBase);
        } else {
            TextureAtlas atlas;
            Quad& q = *quad;
            readAtlas(atlas, [this, &atlas, &q](const TextureAtlas::Sprite& sprite) {
                String spriteName(sprite.name, 0, sprite.nameLength);
                spriteCacheImage = atlas.imagePath;
                spriteCache.set(spriteName, sprite);
                applySprite(atlas, q, spriteName.c_str(), sprite, baseLengthOf(sprite.name, sprite.nameLength));
            });
        }
    }
    // Before activation there is no context; quads read then get their textures in activate's
    // loop.
    if (glContext) {
        loadQuadTexture(*quad);
        ensureTexturedResources();
    }
    // One quad more: its part is added, the others' stands (a page of rows
    // grows by thousands).
    addTransparency(*quad);
    return quad;
}

void QuadGraphics::ensureTexturedResources() {
    // An object built untextured has empty textured program sets and a
    // 3-float mesh: a textured quad arriving later rebuilds both once.
    if (!glContext || vertexBuffer == 0 || !textured || floatsPerVertex != 3) return;
    // Programs first, so the mesh is built for the new program set.
    createPrograms();
    buildMesh();
}

void QuadGraphics::removeQuad(const RefPtr<Quad>& q) {
    for (size_t i = 0; i < quads.size(); ++i) {
        // Compares pointers and removes only the first entry holding q.
        if (quads[i].get() == q.get()) {
            quads.removeAt(i);
            break;
        }
    }
    // A capture on a quad that left the list is emptied (never removed).
    if (!hasQuad(q.get()))
        for (auto& entry : captures)
            if (entry.value.quad == q.get()) entry.value = TouchCapture();
    updateTransparency();
}

void QuadGraphics::removeQuads(const QuadList& list) {
    // An empty list returns early, leaving the flags unrecomputed.
    if (list.empty()) return;
    std::unordered_set<const Quad*> gone;
    for (const RefPtr<Quad>& q : list) gone.insert(q.get());
    size_t kept = 0;
    // Compacts in one pass, keeping the survivors' order, rather than calling removeAt per match.
    for (size_t i = 0; i < quads.size(); ++i) {
        if (gone.count(quads[i].get())) continue;
        if (kept != i) quads[kept] = quads[i];
        ++kept;
    }
    while (quads.size() > kept) quads.removeAt(quads.size() - 1);
    for (auto& entry : captures)
        if (entry.value.quad && gone.count(entry.value.quad) && !hasQuad(entry.value.quad))
            entry.value = TouchCapture();
    updateTransparency();
}

void QuadGraphics::setTexture(const RefPtr<Texture>& t, bool dynamic) {
    RefPtr<Texture> old = texture;
    texture = t;
    textured = bool(t);
    for (RefPtr<Quad>& q : quads) {
        // Quads showing the old main texture (or none, when there was none) follow to t; quads
        // with their own texture keep it.
        if (old ? q->texture.get() == old.get() : !q->texture) q->texture = t;
    }
    // Only after activation; before it, activate builds programs and mesh itself.
    if (glContext && vertexBuffer != 0) {
        buildMesh();
        createPrograms();
        // The mesh follows the new texture program's fx attribute.
        buildMesh();
    }
    dynamicTexture = dynamic;
}

void QuadGraphics::applySprite(const TextureAtlas& atlas, Quad& quad, const char* spriteName,
                               const TextureAtlas::Sprite& sprite, int baseLength) {
    // The sprite name wins over the quad name; "button.png" matches sprite "button" because both
    // base lengths are 6.
    const String& key = quad.sprite.isEmpty() ? quad.name : quad.sprite;
    int keyBase = baseLengthOf(key.c_str(), key.length());
    if (keyBase != baseLength || std::memcmp(key.c_str(), spriteName, size_t(baseLength)) != 0) return;
    // Once a match sets textureName, later sprites with the same base name are skipped, so the
    // first match wins.
    if (!quad.textureName.isEmpty() || !quad.text.isEmpty() || !quad.textKey.isEmpty()) return;

    // In double precision, so that numbers of any document stay ints.
    auto place = [](int& v, int origin, int extent) {
        // -1 takes the sprite origin, 0 or more is an offset into it, and below -1 counts from its
        // far edge: origin 100, extent 50, v -10 gives 140.
        v = v == -1 ? origin : truncateToInt(double(v) + origin + (v < -1 ? extent : 0));
    };
    place(quad.texX, sprite.x, sprite.width);
    place(quad.texY, sprite.y, sprite.height);
    // 0 or less is relative to the sprite size: width 50 with 0 gives 50, with -4 gives 46.
    if (quad.texWidth <= 0) quad.texWidth = truncateToInt(double(quad.texWidth) + sprite.width);
    if (quad.texHeight <= 0) quad.texHeight = truncateToInt(double(quad.texHeight) + sprite.height);
    quad.textureName = atlas.imagePath;
    // -1 means unset; texture height 20 over width 40 gives 0.5.
    if (quad.aspect == -1.0f && quad.texWidth != 0) quad.aspect = float(quad.texHeight) / float(quad.texWidth);
    // A rotated sprite is still applied as if unrotated; only a log marks it.
    if (sprite.rotation != 0) {
        logError("QuadGraphics does not support rotated sprites in atlases! (name \"%s:%s\")", atlas.imagePath.c_str(),
                 spriteName);
    }
}

bool QuadGraphics::findOutlet(const String& outletName, Vec2f& outPosition, Vec2f& outSize) {
    // Leaves the outputs untouched when no layout published the name.
    if (!outlets.contains(outletName)) return false;
    const Rect& r = outlets.get(outletName);
    outPosition = r.position;
    outSize = r.size;
    return true;
}

bool QuadGraphics::isLayoutActive(const ScreenLayout& layout) {
    // A placeholder on the layout or the object keeps it active even when hidden or fully
    // transparent.
    return (visible && opacity > 0.0f && layout.visible && layout.opacity > 0.0f) || layout.placeholder || placeholder;
}

void QuadGraphics::setLayoutResult(const ScreenLayout& layout, const ScreenLayout::Result& result) {
    Quad* quad = quadsByName[layout.name];
    // Layouts without a quad under their name are skipped and publish no outlet.
    if (!quad) return;
    quad->layoutResult = result;
    // Published by name for findOutlet.
    outlets.set(layout.name, result.rect);
}
