#pragma once
// TerrainShaderSet: what every level of the patch-mesh terrain shares: the
// grass, rock, snow and wire textures and the five terrain programs, each
// loaded from "<name>.vert" and "<name>.frag". Made once by the terrain.
//
// TerrainTessShaderSet: the same four textures and the four programs of the
// tessellated terrain, each loaded by name (".vert", ".tcs", ".tes" and
// ".frag").
#include "Graphics/TerrainProgramBinding.h"
#include "RefPtr"
#include "Vec3f"
#include "Vec4f"
#include "gl/GLDefs.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"
#include "graphics/TerrainTessProgramBinding.h"

class GLContext;
class GLPipelineState;
class ShadowMap;
class System;

// The lighting both renderers give their programs: the frame's main light,
// ambient colour and light factors (the flat mode raises the sky's by 1.3),
// and the draw's colour as u_gridFade.
template <class Binding>
void setTerrainLighting(Binding& b, RenderInfo& info, bool flat, const Vec3f& colour) {
    Vec3f factors = info.lightFactors();
    if (flat) factors = factors + Vec3f(0.0f, 1.3f, 0.0f);
    b.u_ambSkyPointFactors.set(factors);
    b.u_skyLightCol.set(info.ambientColor());
    b.u_lightPos.set(info.lightPos());
    b.u_lightCol.set(info.lightColor());
    const Vec3f& ambient = info.ambientColor();
    b.u_color.set(Vec4f(ambient.x, ambient.y, ambient.z, 1.0f));
    b.u_gridFade.set(colour);
}

// The blending of a terrain draw in `mode`: the additive grid (mode 0) adds
// without the depth test; a shaded draw (mode 2 and up) below full opacity
// blends by the opacity as constant alpha.
void setTerrainBlending(GLPipelineState& state, int mode, float opacity);

// The texture flags of the terrain's textures.
const uint32_t kTerrainTextureFlags = 3860;

class TerrainTextures {
public:
    // Loaded in the order snow, grass, rock, wire.
    void load(System* system, GLContext* context);
    // Binds wire to wireUnit, grass, rock and snow to the three units from
    // materialUnit and, when there is a shadow map, its current cube to
    // shadowUnit; a texture that did not load stays unbound.
    void bind(GLPipelineState& state, GLenum wireUnit, GLenum materialUnit, ShadowMap* shadowMap,
              GLenum shadowUnit) const;

    RefPtr<Texture> grass;
    RefPtr<Texture> rock;
    RefPtr<Texture> snow;
    RefPtr<Texture> wire;
};

class TerrainShaderSet : public TerrainTextures {
public:
    static TerrainShaderSet* create(System* system, GLContext* context);
    // The program of a draw mode (0 and 1 grid, 2 flat, 3 simple, 4 shaded,
    // 5 shaded with the shadow cube); null for any other mode.
    const RefPtr<TerrainProgramBinding>* forMode(int mode) const;

    RefPtr<TerrainProgramBinding> grid;
    RefPtr<TerrainProgramBinding> flat;
    RefPtr<TerrainProgramBinding> simple;
    RefPtr<TerrainProgramBinding> xl;
    RefPtr<TerrainProgramBinding> xlShadow;
};

class TerrainTessShaderSet : public TerrainTextures {
public:
    static TerrainTessShaderSet* create(System* system, GLContext* context);
    // The program of a draw mode (0 grid, 2 flat, 4 shaded, 5 shaded with
    // the shadow cube); null for any other mode.
    const RefPtr<TerrainTessProgramBinding>* forMode(int mode) const;

    RefPtr<TerrainTessProgramBinding> grid;
    RefPtr<TerrainTessProgramBinding> flat;
    RefPtr<TerrainTessProgramBinding> shaded;
    RefPtr<TerrainTessProgramBinding> shadow;
};
