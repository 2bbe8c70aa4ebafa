/*
 * Looks up the terrain shader family's attributes and uniform slots in its program.
 */
#include "graphics/TerrainTessProgramBinding.h"

void TerrainTessProgramBinding::bindAll() {
    if (!program) return;
    lookupAttributes(false);
    KV_BINDING_LOOKUP_UNIFORMS(KV_TERRAIN_UNIFORMS)
}
