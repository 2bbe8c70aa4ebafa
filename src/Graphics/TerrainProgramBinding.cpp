/*
 * Binds the terrain program's shared attributes, its grid coordinate, its three material layers
 * and its uniforms.
 */
#include "Graphics/TerrainProgramBinding.h"

#include "Vec2f"

void TerrainProgramBinding::bindAll() {
    if (!program) return;
    lookupAttributes(false);
    program->lookupAttribute<Vec2f>("a_grid", a_grid, true);
    ShaderAttribute uvgrid;
    program->lookupAttribute<Vec2f>("a_uvgrid", uvgrid, true);
    // When the program has "a_uvgrid", it replaces the "a_grid" lookup.
    if (uvgrid.location() >= 0) a_grid = uvgrid;
    program->lookupAttribute<Vec3f>("a_uv0", a_uv0, true);
    program->lookupAttribute<Vec3f>("a_uv1", a_uv1, true);
    program->lookupAttribute<Vec3f>("a_uv2", a_uv2, true);
    KV_BINDING_LOOKUP_UNIFORMS(KV_TERRAIN_XL_UNIFORMS)
}
