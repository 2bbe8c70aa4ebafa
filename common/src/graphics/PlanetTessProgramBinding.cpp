/*
 * Looks up the planet program's attributes, "a_vertex" required, then each listed uniform.
 */
#include "graphics/PlanetTessProgramBinding.h"

void PlanetTessProgramBinding::bindAll() {
    if (!program) return;
    lookupAttributes(false);
    KV_BINDING_LOOKUP_UNIFORMS(KV_PLANET_UNIFORMS)
}
