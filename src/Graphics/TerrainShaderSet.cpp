/*
 * Holds the resources shared by every terrain level: blending per draw mode, four textures loaded
 * and bound to units, and the two program sets built by name with their mode lookup. Each create
 * call loads the textures first, then builds the programs, and returns a new set. forMode returns
 * pointers into the set's own fields, so they stay valid only while the set does.
 */
#include "Graphics/TerrainShaderSet.h"

#include "gl/GLContext.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/ShadowMap.h"

void setTerrainBlending(GLPipelineState& state, int mode, float opacity) {
    if (mode == 0) {
        state.setBlendFunc(GL_ONE, GL_ONE);
        // The additive grid is drawn without the depth test, so every line adds to what is already
        // on screen.
        state.setDepthTest(false);
    } else if (mode >= 2 && opacity < 1.0f) {
        state.setBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        // Only the alpha of the blend colour counts for GL_CONSTANT_ALPHA. For example, an opacity
        // of 0.25 keeps 25% of the draw and 75% of what lies below it.
        state.setBlendColor(0, 0, 0, opacity);
    }
}

void TerrainTextures::load(System* system, GLContext* context) {
    // Without a context every texture stays null, and bind then skips all of them.
    if (!context) return;
    snow = context->loadTexture(system, String("snow.png"), kTerrainTextureFlags, String());
    grass = context->loadTexture(system, String("grassy_1024.png"), kTerrainTextureFlags, String());
    rock = context->loadTexture(system, String("rocky_1024.png"), kTerrainTextureFlags, String());
    wire = context->loadTexture(system, String("wire.png"), kTerrainTextureFlags, String());
}

void TerrainTextures::bind(GLPipelineState& state, GLenum wireUnit, GLenum materialUnit, ShadowMap* shadowMap,
                           GLenum shadowUnit) const {
    if (wire) state.setTexture(wire, wireUnit);
    if (grass) state.setTexture(grass, materialUnit);
    // Rock and snow take the two units after materialUnit. For example, GL_TEXTURE1 puts grass on
    // unit 1, rock on unit 2 and snow on unit 3.
    if (rock) state.setTexture(rock, materialUnit + 1);
    if (snow) state.setTexture(snow, materialUnit + 2);
    if (shadowMap) state.setTexture(GL_TEXTURE_CUBE_MAP, shadowMap->currentTexture(), shadowUnit);
}

TerrainShaderSet* TerrainShaderSet::create(System* system, GLContext* context) {
    TerrainShaderSet* set = new TerrainShaderSet();
    set->load(system, context);
    auto make = [&](const char* name) {
        // The name is passed as both shader names, and it is also stored in the binding's name
        // field.
        RefPtr<TerrainProgramBinding> b(new TerrainProgramBinding(system, context, String(name), String(name)));
        b->name = name;
        return b;
    };
    set->grid = make("terrain_grid");
    set->flat = make("terrain_flat");
    set->simple = make("terrain_simple");
    set->xl = make("terrain_xl");
    set->xlShadow = make("terrain_xl_shadow");
    return set;
}

const RefPtr<TerrainProgramBinding>* TerrainShaderSet::forMode(int mode) const {
    switch (mode) {
        case 0:
        case 1:
            return &grid;
        case 2:
            return &flat;
        case 3:
            return &simple;
        case 4:
            return &xl;
        case 5:
            return &xlShadow;
        default:
            return nullptr;
    }
}

TerrainTessShaderSet* TerrainTessShaderSet::create(System* system, GLContext* context) {
    TerrainTessShaderSet* set = new TerrainTessShaderSet();
    set->load(system, context);
    auto make = [&](const char* name) {
        return RefPtr<TerrainTessProgramBinding>(new TerrainTessProgramBinding(system, context, String(name)));
    };
    set->grid = make("terrain_tess_grid");
    set->flat = make("terrain_tess_flat");
    set->shaded = make("terrain_tess");
    set->shadow = make("terrain_tess_shadow");
    return set;
}

// Modes 1 and 3 have no tessellated program and return null here, unlike
// TerrainShaderSet::forMode.
const RefPtr<TerrainTessProgramBinding>* TerrainTessShaderSet::forMode(int mode) const {
    switch (mode) {
        case 0:
            return &grid;
        case 2:
            return &flat;
        case 4:
            return &shaded;
        case 5:
            return &shadow;
        default:
            return nullptr;
    }
}
