#include "Graphics/TerrainShaderSet.h"

#include "gl/GLContext.h"
#include "gl/Texture.h"

void TerrainTextures::load(System* system, GLContext* context) {
    if (!context) return;
    snow = context->loadTexture(system, String("snow.png"), kTerrainTextureFlags, String());
    grass = context->loadTexture(system, String("grassy_1024.png"), kTerrainTextureFlags, String());
    rock = context->loadTexture(system, String("rocky_1024.png"), kTerrainTextureFlags, String());
    wire = context->loadTexture(system, String("wire.png"), kTerrainTextureFlags, String());
}

TerrainShaderSet* TerrainShaderSet::create(System* system, GLContext* context) {
    TerrainShaderSet* set = new TerrainShaderSet();
    set->load(system, context);
    auto make = [&](const char* name) {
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
