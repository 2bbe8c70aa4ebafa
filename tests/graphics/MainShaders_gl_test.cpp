// The material shaders of the main package on real Mesa contexts: every
// stage file links into a mesh shader in each GL variant, the files use only
// the mesh shader names, and "lit" places and lights a quad as the draw
// feeds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "GLTestSystem.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "graphics/MeshShader.h"

namespace {

// A stage file of the main package: hand-written, or written by the build
// from its shader family.
std::string shaderText(const std::string& file) { return kvtest::mainPackageFile("shaders/" + file); }

// Mesh shader names whose vertex file has no fragment file of its own.
const char* const kBarNames[] = {"lit_instanced|lit", "dull|astro", "CampfireLog|CampfireStone"};

// Programs that are not mesh materials (render effects, screen quads, particles): one
// row per program, its vertex and fragment stage files.
struct NonMeshProgram {
    // Stage file names include their extension. SetUp registers both under "shaders/", and
    // EveryNonMeshProgramLinks links them as a pair.
    const char* vertex;
    const char* fragment;
};
// clang-format off
const NonMeshProgram kNonMeshPrograms[] = {
    {"fader.vert", "fader.frag"},
    {"quad_tex.vert", "quad_tex.frag"},
    {"tex_op.vert", "tex_op.frag"},
    {"color_op.vert", "color_op.frag"},
    {"quad_image.vert", "quad_image.frag"},
    {"quad_tex.vert", "quad_text.frag"},
    {"quad_image.vert", "quad_text_clip.frag"},
    {"outline_reveal.vert", "outline_reveal.frag"},
    {"deferred_channel.vert", "deferred_channel.frag"},
    {"deferred_compositor.vert", "deferred_compositor.frag"},
    {"deferred_compositor_shadows.vert", "deferred_compositor_shadows.frag"},
    {"particle.vert", "particle.frag"},
    {"particle_tree.vert", "particle_tree.frag"},
    {"red2d.vert", "red2d.frag"},
    {"red2d_es3.vert", "red2d_es3.frag"},
};
// clang-format on

// The heads-up display's programs, with the attributes and uniforms its
// batches and text lines set; their stage files are not mesh materials.
struct HudProgram {
    // Base name of the program. Its stage files are this name plus ".vert" and ".frag".
    const char* name;
    // The inputs that expectInputs requires the linked program to expose.
    std::vector<const char*> attributes, uniforms;
};
// clang-format off
const HudProgram kHudPrograms[] = {
    {"dashboard", {"a_vertex", "a_texcoord"}, {"u_transform", "u_opacity"}},
    {"dashboard_faded", {"a_vertex", "a_texcoord", "a_opacity"}, {"u_transform", "u_opacity"}},
    {"dashboardDigits", {"a_vertex", "a_texcoord"}, {"u_transform", "u_opacity", "u_color"}},
    {"DashBoardInfo", {"a_vertex", "a_texcoord"}, {"u_transform", "u_sampler", "u_color"}},
    {"black", {"a_vertex"}, {"u_transform"}},
    {"announcer", {"a_vertex", "a_texcoord"}, {"u_transform", "u_sampler"}},
};
// clang-format on

bool isHudFile(const std::string& name) {
    // A file belongs to the display when it is exactly one program's name plus ".vert" or ".frag".
    // isEffectFile uses this to keep such files out of shaderFiles.
    for (const HudProgram& p : kHudPrograms)
        if (name == std::string(p.name) + ".vert" || name == std::string(p.name) + ".frag") return true;
    return false;
}

// The night sky's programs, each in a test of its own, with the inputs its
// draw sets; the colour-material ones only where multiple render targets
// build them.
struct SkyProgram {
    const char* name;
    // When this is true and the context lacks multiple render targets, the parameterised test
    // skips instead of failing.
    bool needsMultipleRenderTargets;
    // Each attribute must have a non-negative location in the linked program.
    std::vector<const char*> attributes;
    std::vector<const char*> uniforms;
};

// clang-format off
const SkyProgram kSkyPrograms[] = {
    {"starparticle", false, {"a_vertex", "a_size"}, {"u_viewProj", "u_size", "u_sampler", "u_color"}},
    {"starparticle_material", false, {"a_vertex", "a_size"}, {"u_viewProj", "u_size", "u_sampler", "u_material"}},
    {"starparticle_colormaterial", true, {"a_vertex", "a_size"},
     {"u_viewProj", "u_size", "u_sampler", "u_color", "u_material"}},
    {"supernovaparticle", false, {"a_vertex", "a_size", "a_color"}, {"u_viewProj", "u_size", "u_sampler"}},
    {"supernovaparticle_material", false, {"a_vertex", "a_size"},
     {"u_viewProj", "u_size", "u_sampler", "u_material"}},
    {"supernovaparticle_colormaterial", true, {"a_vertex", "a_size", "a_color"},
     {"u_viewProj", "u_size", "u_sampler", "u_material"}},
    {"twinkle", false, {"a_vertex", "a_texcoord", "a_screen", "a_size"},
     {"u_viewProj", "u_sampler", "u_camVecUp", "u_camVecRight"}},
    {"skysphere", false, {"a_vertex", "a_color"}, {"u_viewProj", "u_fade"}},
    {"space_sphere", false, {"a_vertex"}, {"u_viewProj", "u_color", "u_sampler"}},
    {"space_sphere_colmat", true, {"a_vertex"}, {"u_viewProj", "u_color", "u_material", "u_sampler"}},
    {"Flames", false, {"a_vertex", "a_texCoord"}, {"u_transform"}},
    {"Grass", false, {"a_vertex", "a_texcoord", "a_screen"},
     {"u_viewProj", "u_camVecRight", "u_camVecUp", "u_sampler", "u_samplerNoise", "u_time", "u_windStrength"}},
    {"GrassShadow", false, {"a_vertex", "a_texcoord", "a_screen"},
     {"u_viewProj", "u_camVecRight", "u_camVecUp", "u_sampler", "u_samplerNoise", "u_time", "u_windStrength",
      "u_samplerShadowCube", "u_lightPos", "u_lightCol", "u_skyLightCol", "u_ambSkyPointFactors"}},
    {"bones", false, {"a_vertex", "a_color"}, {"u_viewProj"}},
    {"transporter", false, {"a_vertex", "a_texCoord"}, {"u_viewProj", "u_sampler", "u_voffset"}},
};
// clang-format on

// The planet's programs, each by its stage files, with the inputs its draw
// sets; the "_multi" ones only where multiple render targets build them.
struct PlanetProgram {
    const char* name;
    // One vertex file may serve many rows: planet_classic.vert and planet_classic_ocean.vert are
    // each paired with several fragment files.
    const char* vertex;
    const char* fragment;
    // When this is true and the context lacks multiple render targets, the row is skipped.
    bool needsMultipleRenderTargets;
    std::vector<const char*> attributes;
    std::vector<const char*> uniforms;
};
// The three uniforms shared by the surface rows. The macro is undefined right after the table so
// its name stays local to it.
#define KV_PLANET_SURFACE_UNIFORMS "u_viewProj", "u_model", "u_normal"
// clang-format off
const PlanetProgram kPlanetPrograms[] = {
    {"planet_simple_grid", "planet_simple_grid.vert", "planet_simple_grid.frag", false, {"a_vertex", "a_texCoord"},
     {"u_viewProj", "u_model", "u_color", "u_samplerGrid", "u_xfade"}},
    {"planet_classic", "planet_classic.vert", "planet_classic.frag", false, {"a_vertex", "a_normal"},
     {KV_PLANET_SURFACE_UNIFORMS, "u_grassSampler", "u_rockSampler", "u_snowSampler", "u_grassToRockMix",
      "u_rockToSnowMix", "u_lightPos", "u_realEyePos", "u_sunAmbDiffSpec", "u_xfade"}},
    {"planet_classic_normals", "planet_classic.vert", "planet_classic_normals.frag", false, {"a_vertex", "a_normal"},
     {"u_viewProj", "u_normal"}},
    {"planet_classic_colors", "planet_classic.vert", "planet_classic_colors.frag", false, {"a_vertex", "a_normal"},
     {KV_PLANET_SURFACE_UNIFORMS, "u_grassSampler"}},
    {"planet_classic_positions", "planet_classic.vert", "planet_classic_positions.frag", false, {"a_vertex"},
     {"u_viewProj", "u_model"}},
    {"planet_classic_material", "planet_classic.vert", "planet_classic_material.frag", false, {"a_vertex"},
     {"u_viewProj"}},
    {"planet_classic_multi", "planet_classic.vert", "planet_classic_multi.frag", true, {"a_vertex", "a_normal"},
     {KV_PLANET_SURFACE_UNIFORMS, "u_grassSampler"}},
    {"planet_classic_ocean", "planet_classic_ocean.vert", "planet_classic_ocean.frag", false, {"a_vertex", "a_normal"},
     {KV_PLANET_SURFACE_UNIFORMS, "u_samplerSky", "u_oceanColor", "u_oceanSpecColor", "u_oceanReflColor",
      "u_lightPos", "u_realEyePos", "u_sunAmbDiffSpec", "u_xfade"}},
    {"planet_classic_ocean_normals", "planet_classic_ocean.vert", "planet_classic_ocean_normals.frag", false,
     {"a_vertex", "a_normal"}, {"u_viewProj", "u_normal"}},
    {"planet_classic_ocean_colors", "planet_classic_ocean.vert", "planet_classic_ocean_colors.frag", false,
     {"a_vertex"}, {"u_viewProj", "u_oceanColor"}},
    {"planet_classic_ocean_positions", "planet_classic_ocean.vert", "planet_classic_ocean_positions.frag", false,
     {"a_vertex"}, {"u_viewProj", "u_model"}},
    {"planet_classic_ocean_material", "planet_classic_ocean.vert", "planet_classic_ocean_material.frag", false,
     {"a_vertex"}, {"u_viewProj"}},
    {"planet_classic_ocean_multi", "planet_classic_ocean.vert", "planet_classic_ocean_multi.frag", true,
     {"a_vertex", "a_normal"}, {KV_PLANET_SURFACE_UNIFORMS, "u_oceanColor"}},
    {"black_vec3", "black_vec3.vert", "black_vec3.frag", false, {"a_vertex"}, {"u_viewProj"}},
    {"camera_frustum", "camera_frustum.vert", "camera_frustum.frag", false, {"a_vertex", "a_texcoord"},
     {"u_viewProj", "u_color", "u_sampler"}},
    {"particle_planet", "particle_planet.vert", "particle_planet.frag", false,
     {"a_startTime", "a_velocity", "a_startPos"},
     {"u_viewProj", "u_sampler", "u_time", "u_startColor", "u_stopColor", "u_invMaxAge", "u_pointSize", "u_fade"}},
    {"electric_mesh_color", "electric_mesh_color.vert", "electric_mesh_color.frag", false, {"a_vertex"},
     {"u_viewProj", "u_sampler", "u_color", "u_texRatio"}},
    {"electric_mesh_multi", "electric_mesh_multi.vert", "electric_mesh_multi.frag", true, {"a_vertex"},
     {"u_viewProj", "u_sampler", "u_color", "u_material", "u_texRatio"}},
    {"oak_channel", "oak_channel.vert", "oak_channel.frag", false, {"a_vertex", "a_normal"},
     {KV_PLANET_SURFACE_UNIFORMS, "u_channel", "u_colorSampler", "u_colorFxSampler", "u_param3f", "u_fxColor",
      "u_fxBlend"}},
    {"oak_glare", "oak_glare.vert", "oak_glare.frag", false, {"a_vertex"},
     {"u_viewProj", "u_model", "u_colorFxSampler", "u_param3f", "u_fxColor", "u_fxBlend"}},
    {"oak_multi", "oak_multi.vert", "oak_multi.frag", true, {"a_vertex", "a_normal"},
     {KV_PLANET_SURFACE_UNIFORMS, "u_colorSampler", "u_colorFxSampler", "u_param3f", "u_fxColor", "u_fxBlend"}},
    {"multiColorMaterial", "multiColorMaterial.vert", "multiColorMaterial.frag", true, {"a_vertex"},
     {"u_viewProj", "u_color", "u_material"}},
};
// clang-format on
#undef KV_PLANET_SURFACE_UNIFORMS

// The tessellated planet's programs: every stage file, vertex, control,
// evaluation, geometry and fragment; linked only where the context has
// tessellation, the "_multi" ones only with multiple render targets too.
struct TessPlanetProgram {
    const char* name;
    // The stages are in the fixed order vertex, control, evaluation, geometry, fragment. The test
    // passes stages[0] to stages[4] to getProgram in that order.
    std::vector<std::string> stages;
    bool needsMultipleRenderTargets;
    // Only a_vertex is checked as an attribute for these programs, so the row lists uniforms
    // alone.
    std::vector<const char*> uniforms;
};
// Only the fragment stage varies between variants. For example, ("planet", "planet_normals") gives
// planet.vert, planet.tcs, planet.tes, planet.ges and planet_normals.frag.
std::vector<std::string> tessStages(const std::string& base, const std::string& fragment) {
    return {base + ".vert", base + ".tcs", base + ".tes", base + ".ges", fragment + ".frag"};
}
// clang-format off
const TessPlanetProgram kTessPlanetPrograms[] = {
    {"planet", tessStages("planet", "planet"), false,
     {"u_viewProj", "u_model", "u_tessSpanLimits", "u_tessSpanValues", "u_eyePos", "u_samplerNoise3d",
      "u_invNoiseSize", "u_noiseAmp", "u_grassSampler", "u_xfade"}},
    {"planet_normals", tessStages("planet", "planet_normals"), false, {"u_viewProj", "u_tessSpanValues"}},
    {"planet_colors", tessStages("planet", "planet_colors"), false, {"u_viewProj", "u_grassSampler"}},
    {"planet_positions", tessStages("planet", "planet_positions"), false, {"u_viewProj", "u_model"}},
    {"planet_material", tessStages("planet", "planet_material"), false, {"u_viewProj"}},
    {"planet_multi", tessStages("planet", "planet_multi"), true, {"u_viewProj", "u_grassSampler"}},
    {"planet_ocean", tessStages("planet_ocean", "planet_ocean"), false,
     {"u_viewProj", "u_model", "u_tessSpanLimits", "u_tessSpanValues", "u_noiseAmp", "u_oceanColor", "u_xfade"}},
    {"planet_ocean_normals", tessStages("planet_ocean", "planet_ocean_normals"), false, {"u_viewProj"}},
    {"planet_ocean_colors", tessStages("planet_ocean", "planet_ocean_colors"), false, {"u_oceanColor"}},
    {"planet_ocean_positions", tessStages("planet_ocean", "planet_ocean_positions"), false, {"u_model"}},
    {"planet_ocean_material", tessStages("planet_ocean", "planet_ocean_material"), false, {"u_viewProj"}},
    {"planet_ocean_multi", tessStages("planet_ocean", "planet_ocean_multi"), true, {"u_oceanColor"}},
};
// clang-format on

bool isPlanetFile(const std::string& name) {
    // Checks both the plain and the tessellated planet tables, so files shared between rows, or
    // only used in tessellation, are all excluded from the mesh materials.
    for (const PlanetProgram& p : kPlanetPrograms)
        if (name == p.vertex || name == p.fragment) return true;
    for (const TessPlanetProgram& p : kTessPlanetPrograms)
        for (const std::string& stage : p.stages)
            if (name == stage) return true;
    return false;
}

bool isSkyFile(const std::string& name) {
    // The same exact name.vert or name.frag match as isHudFile, applied to the sky table.
    for (const SkyProgram& p : kSkyPrograms)
        if (name == std::string(p.name) + ".vert" || name == std::string(p.name) + ".frag") return true;
    return false;
}

// The terrain's programs, loaded by name, with every stage file and the
// inputs the terrain's draws set; the tessellated ones link only where the
// context has tessellation shaders.
struct TerrainProgram {
    const char* name;
    // When this is true, the row is skipped on contexts without tessellation.
    bool tessellated;
    // Unlike the other tables, the stages here are extensions to append to name, such as ".tcs",
    // and not whole file names.
    std::vector<const char*> stages, attributes, uniforms;
};
// clang-format off
const TerrainProgram kTerrainPrograms[] = {
    {"terrain_grid", false, {".vert", ".frag"}, {"a_vertex", "a_grid"}, {"u_viewProj", "u_texCoordFactor", "u_gridFade"}},
    {"terrain_flat", false, {".vert", ".frag"}, {"a_vertex", "a_normal"},
     {"u_viewProj", "u_model", "u_lightPos", "u_lightCol", "u_color", "u_skyLightCol", "u_ambSkyPointFactors",
      "u_gridFade"}},
    {"terrain_simple", false, {".vert", ".frag"}, {"a_vertex", "a_normal"}, {"u_viewProj", "u_model", "u_gridFade"}},
    {"terrain_xl", false, {".vert", ".frag"}, {"a_vertex", "a_normal", "a_uv0", "a_uv1", "a_uv2"},
     {"u_viewProj", "u_model", "u_lightPos", "u_samplerGrass", "u_samplerRock", "u_samplerSnow", "u_gridFade"}},
    {"terrain_xl_shadow", false, {".vert", ".frag"}, {"a_vertex", "a_normal", "a_uv0", "a_uv1", "a_uv2"},
     {"u_viewProj", "u_model", "u_lightPos", "u_samplerGrass", "u_samplerShadowCube", "u_gridFade"}},
    {"terrain_tess_grid", true, {".vert", ".tcs", ".tes", ".frag"}, {"a_vertex"},
     {"u_viewProj", "u_model", "u_samplerHeightfield", "u_tessLevelOuter", "u_eyePos", "u_tessSpanLimits",
      "u_tessSpanValues", "u_frustumPlanes", "u_gridFade", "u_xfade"}},
    {"terrain_tess_flat", true, {".vert", ".tcs", ".tes", ".frag"}, {"a_vertex"},
     {"u_viewProj", "u_samplerHeightfield", "u_tessLevelInner", "u_lightPos", "u_lightCol", "u_gridFade"}},
    {"terrain_tess", true, {".vert", ".tcs", ".tes", ".frag"}, {"a_vertex"},
     {"u_viewProj", "u_samplerHeightfield", "u_grassSampler", "u_rockSampler", "u_snowSampler", "u_grassToRockMix",
      "u_rockToSnowMix", "u_gridFade"}},
    {"terrain_tess_shadow", true, {".vert", ".tcs", ".tes", ".frag"}, {"a_vertex"},
     {"u_viewProj", "u_samplerHeightfield", "u_samplerShadowCube", "u_lightPos", "u_gridFade"}},
};
// clang-format on

bool isTerrainFile(const std::string& name) {
    // Each stage extension is appended to the program name, so "terrain_tess" with ".tes" matches
    // terrain_tess.tes.
    for (const TerrainProgram& p : kTerrainPrograms)
        for (const char* stage : p.stages)
            if (name == std::string(p.name) + stage) return true;
    return false;
}

// A file named by any program table counts as an effect file. Any shader file that no table names
// is treated as a mesh material stage.
bool isEffectFile(const std::string& name) {
    for (const NonMeshProgram& p : kNonMeshPrograms)
        if (name == p.vertex || name == p.fragment) return true;
    // Short-circuits on the first table that names the file.
    return isHudFile(name) || isSkyFile(name) || isTerrainFile(name) || isPlanetFile(name);
}

// The mesh material stage files: every file in the main package's shaders folder, minus those the
// tables claim. EveryStageFileLinksIntoAMeshShader and FilesUseOnlyMeshShaderNames both depend on
// this split.
std::vector<std::string> shaderFiles() {
    std::vector<std::string> files;
    for (const std::string& n : kvtest::mainPackageFolder("shaders"))
        if (!isEffectFile(n)) files.push_back(n);
    return files;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The size check keeps the start offset of compare from going negative.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The fixture supplies a real EGL context with a GLStateImpl on it. SetUp registers every mesh
// stage file and every non-mesh program file. Tests for the other tables add their own files
// before linking.
class MainShaders : public kvtest::EglFixture {
protected:
    void SetUp() override {
        kvtest::EglFixture::SetUp();
        // If the EGL setup failed, the fixture returns before creating a context. context stays
        // null, and TearDown's delete of a null pointer does nothing.
        if (HasFatalFailure()) return;
        context = new GLStateImpl(true);
        // This matches the "shaders/" prefix under which every file below is added to the system.
        context->setShaderPath(String("shaders/"));
        system.pushPackage("main");
        // Registers each file under its package path with the contents read from the main package
        // folder.
        for (const std::string& f : shaderFiles()) system.add(("shaders/" + f).c_str(), shaderText(f));
        for (const NonMeshProgram& p : kNonMeshPrograms) {
            for (const char* f : {p.vertex, p.fragment})
                system.add((std::string("shaders/") + f).c_str(), shaderText(f));
        }
    }
    void TearDown() override {
        // The GLStateImpl is deleted before the base fixture tears the EGL context down, while its
        // GL objects can still be released.
        delete context;
        kvtest::EglFixture::TearDown();
    }

    kvtest::GLTestSystem system;
    GLStateImpl* context = nullptr;
};

// Every mesh stage file must be used by at least one linked MeshShader, and no shader may use a
// file outside that set. The set comparison at the end checks both directions.
TEST_F(MainShaders, EveryStageFileLinksIntoAMeshShader) {
    std::vector<std::string> files = shaderFiles();
    ASSERT_FALSE(files.empty());
    std::vector<std::string> names;
    std::set<std::string> used;
    for (const std::string& f : files) {
        // The base name is cut 5 characters from the end, which is right only because both
        // accepted extensions are 5 characters long.
        ASSERT_TRUE(endsWith(f, ".vert") || endsWith(f, ".frag")) << f;
        std::string base = f.substr(0, f.size() - 5);
        // A shader name is formed only for a .vert file that has a .frag file of the same base
        // name. Other pairings come from kBarNames.
        if (endsWith(f, ".vert") && std::count(files.begin(), files.end(), base + ".frag")) names.push_back(base);
    }
    for (const char* n : kBarNames) names.push_back(n);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        kvtest::StderrCapture capture;
        MeshShader shader(&system, context, String("content"), String(name.c_str()));
        // A failed link leaves program empty; the captured stderr is printed to show why.
        ASSERT_TRUE(shader.program) << capture.text();
        // An empty capture also rules out compiler or linker warnings printed for a shader that
        // still linked.
        EXPECT_EQ(capture.text(), "");
        EXPECT_GE(shader.aVertex.location(), 0);
        size_t bar = name.find('|');
        // For "vert|frag" names, the part before the bar names the vertex file and the part after
        // names the fragment file. For example, "lit_instanced|lit" uses lit_instanced.vert and
        // lit.frag.
        used.insert((bar == std::string::npos ? name : name.substr(0, bar)) + ".vert");
        used.insert((bar == std::string::npos ? name : name.substr(bar + 1)) + ".frag");
    }
    EXPECT_EQ(used, std::set<std::string>(files.begin(), files.end()));
}

TEST_F(MainShaders, EveryNonMeshProgramLinks) {
    for (const NonMeshProgram& p : kNonMeshPrograms) {
        SCOPED_TRACE(std::string(p.vertex) + " " + p.fragment);
        kvtest::StderrCapture capture;
        RefPtr<ShaderProgram> program = context->getProgram(&system, String(p.vertex), String(p.fragment), String());
        ASSERT_TRUE(program && program->glName() != 0) << capture.text();
        EXPECT_EQ(capture.text(), "");
    }
}

// Every attribute or uniform that a mesh stage file declares must be one of the names in the
// vocabulary list.
TEST_F(MainShaders, FilesUseOnlyMeshShaderNames) {
    // clang-format off
    static const char* const vocabulary[] = {
        "a_vertex", "a_normal", "a_tangent", "a_bones", "a_texCoord", "a_texCoord2", "a_texCoord3",
        "a_texCoordBump", "a_light", "a_matrixModel", "a_matrixNormal", "a_matrixViewProj", "a_params",
        "u_viewProj", "u_view", "u_model", "u_normal", "u_sampler", "u_sampler2", "u_sampler3", "u_sampler_light",
        "u_samplerCube", "u_samplerDynamicCube", "u_samplerBump", "u_objectPos", "u_obj_flasherLightPos",
        "u_flasherLightPos", "u_flasherLightCol", "u_lightDir", "u_lightCol", "u_lightPos", "u_obj_lightPos",
        "u_eyePos", "u_color", "u_ambSkyPointFactors", "u_skyLightCol", "u_pulseHeight", "u_contrast", "u_param",
        "u_param1f", "u_bones"};
    // clang-format on
    std::set<std::string> known(std::begin(vocabulary), std::end(vocabulary));
    // Counts the declarations found, so that a parse finding none fails the test instead of
    // passing with nothing checked.
    int declarations = 0;
    for (const std::string& f : shaderFiles()) {
        // "attribute|uniform <type> <name>[...];": the name is the word after
        // the type, up to a bracket or the semicolon.
        std::istringstream words(shaderText(f));
        std::string word, type, name;
        while (words >> word) {
            // Splits on whitespace only. The type is taken as the single word after the keyword,
            // and the name as the word after that.
            if (word != "attribute" && word != "uniform") continue;
            // Stops when a file ends right after the keyword or its type.
            if (!(words >> type >> name)) break;
            // Cuts at the first bracket or semicolon. For example, "u_bones[32];" becomes
            // "u_bones". With neither present, find_first_of gives npos and substr keeps the whole
            // word.
            name = name.substr(0, name.find_first_of("[;"));
            ++declarations;
            EXPECT_TRUE(known.count(name)) << f << ": " << name;
        }
    }
    EXPECT_GT(declarations, 0);
}

// Every attribute and uniform of the lists is found in the program.
void expectInputs(ShaderProgram& program, const std::vector<const char*>& attributes,
                  const std::vector<const char*>& uniforms) {
    // Resolves each name through the program's own lookup helpers and not raw GL calls. An
    // attribute counts as present when its location is non-negative; a uniform counts when its
    // handle is valid.
    for (const char* a : attributes) {
        ShaderAttribute found;
        program.lookupAttribute<float>(String(a), found, true);
        EXPECT_GE(found.location(), 0) << a;
    }
    for (const char* u : uniforms) {
        Uniform<float> found;
        program.lookupUniform(String(u), found, true);
        EXPECT_TRUE(found.isValid()) << u;
    }
}

TEST_F(MainShaders, TerrainProgramsLinkWithTheirNames) {
    // Tessellated rows are skipped with continue and not GTEST_SKIP, so the remaining rows in the
    // same test still run.
    const bool tessellation = context->capabilities().tessellation;
    for (const TerrainProgram& p : kTerrainPrograms) {
        SCOPED_TRACE(p.name);
        if (p.tessellated && !tessellation) continue;
        for (const char* stage : p.stages) {
            const std::string file = std::string(p.name) + stage;
            // Files are added just before linking each row, because SetUp registers only the mesh
            // and non-mesh files.
            system.add(("shaders/" + file).c_str(), shaderText(file));
        }
        kvtest::StderrCapture capture;
        // The program is requested by its bare name, and its stage files are found from that name.
        RefPtr<ShaderProgram> program = context->getProgram(&system, String(p.name));
        ASSERT_TRUE(program && program->glName() != 0) << capture.text();
        EXPECT_EQ(capture.text(), "");
        expectInputs(*program, p.attributes, p.uniforms);
    }
}

TEST_F(MainShaders, HudProgramsLinkWithTheirNames) {
    for (const HudProgram& p : kHudPrograms) {
        SCOPED_TRACE(p.name);
        std::string base = std::string("shaders/") + p.name;
        // The display's files are added here for the same reason as the terrain files. The program
        // is then requested by both full file names, extension included.
        system.add((base + ".vert").c_str(), shaderText(std::string(p.name) + ".vert"));
        system.add((base + ".frag").c_str(), shaderText(std::string(p.name) + ".frag"));
        kvtest::StderrCapture capture;
        RefPtr<ShaderProgram> program = context->getProgram(&system, String((std::string(p.name) + ".vert").c_str()),
                                                            String((std::string(p.name) + ".frag").c_str()), String());
        ASSERT_TRUE(program && program->glName() != 0) << capture.text();
        EXPECT_EQ(capture.text(), "");
        expectInputs(*program, p.attributes, p.uniforms);
    }
}

// Checks which handles each MeshShader variant resolves. lit gets the per-object uniforms the draw
// sets.
TEST_F(MainShaders, HandlesTheDrawFeeds) {
    MeshShader lit(&system, context, String("content"), String("lit"));
    ASSERT_TRUE(lit.program);
    for (const UniformHandle* u : std::initializer_list<const UniformHandle*>{
             &lit.uViewProj, &lit.uModel, &lit.uNormal, &lit.uObjectPos, &lit.uSampler, &lit.uColor, &lit.uLightDir,
             &lit.uLightCol, &lit.uSkyLightCol})
        EXPECT_TRUE(u->isValid());
    EXPECT_GE(lit.aNormal.location(), 0);
    EXPECT_GE(lit.aTexCoord.location(), 0);

    MeshShader instanced(&system, context, String("content"), String("lit_instanced|lit"));
    ASSERT_TRUE(instanced.program);
    // The instanced variant is expected to take its matrices and parameters through per-instance
    // attributes.
    EXPECT_GE(instanced.aMatrixViewProj.location(), 0);
    EXPECT_GE(instanced.aMatrixNormal.location(), 0);
    EXPECT_GE(instanced.aParams.location(), 0);
    EXPECT_TRUE(instanced.uLightDir.isValid());
    // u_viewProj must not resolve in the instanced variant, so its draw must not rely on setting
    // that uniform.
    EXPECT_FALSE(instanced.uViewProj.isValid());

    MeshShader dull(&system, context, String("content"), String("dull"));
    ASSERT_TRUE(dull.program);
    // dull and color are checked for the sampler, colour and view-projection handles their draws
    // set.
    EXPECT_TRUE(dull.uSampler.isValid() && dull.uColor.isValid() && dull.uViewProj.isValid());
    EXPECT_GE(dull.aTexCoord.location(), 0);
    MeshShader color(&system, context, String("content"), String("color"));
    ASSERT_TRUE(color.program);
    EXPECT_TRUE(color.uColor.isValid() && color.uViewProj.isValid());
}

// A quad of half-size 0.5 at the origin, facing +z, drawn by "lit" with the
// rotation and scale in the matrices and the translation in u_objectPos, as
// the draw does for a static mesh.
TEST_F(MainShaders, LitAddsTheObjectPositionAndLightsByTheNormal) {
    MeshShader lit(&system, context, String("content"), String("lit"));
    ASSERT_TRUE(lit.program);
    // There are 4 vertices of 8 floats each: a position, the normal (0, 0, 1) and a texcoord. This
    // matches the 32-byte stride and the offsets 0, 12 and 24 below.
    static const float quad[] = {-0.5f, -0.5f, 0, 0, 0, 1, 0, 0, 0.5f, -0.5f, 0, 0, 0, 1, 1, 0,
                                 -0.5f, 0.5f,  0, 0, 0, 1, 0, 1, 0.5f, 0.5f,  0, 0, 0, 1, 1, 1};
    GLuint texture = 0;
    const unsigned char white[4] = {255, 255, 255, 255};
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A 1×1 white texture with nearest filtering, so every texcoord samples white and only the
    // lighting changes the colour.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    // The buffer is bound through the context and not straight through gl, presumably so that the
    // context's record of the bound buffer stays in step with GL.
    context->bindVertexBuffer(buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    const ShaderAttribute* attributes[] = {&lit.aVertex, &lit.aNormal, &lit.aTexCoord};
    const int sizes[] = {3, 3, 2};
    const size_t offsets[] = {0, 12, 24};
    for (int i = 0; i < 3; ++i) {
        GLuint location = GLuint(attributes[i]->location());
        gl.EnableVertexAttribArray(location);
        gl.VertexAttribPointer(location, sizes[i], GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(offsets[i]));
    }

    // The same rotation-and-scale matrix is given to both u_viewProj and u_model. The rotation
    // about z leaves the +z normal unchanged.
    Mat4f model = Mat4f::rotation(Vec3f(0, 0, 1), 90.0f) * Mat4f::scaling(Vec3f(0.5f, 0.5f, 0.5f));
    lit.program->use();
    lit.uViewProj.set(model);
    lit.uModel.set(model);
    lit.uNormal.set(Mat4f::rotation(Vec3f(0, 0, 1), 90.0f));
    lit.uObjectPos.set(Vec3f(0.5f, 0.5f, 0.0f));
    lit.uSampler.set(0);
    lit.uColor.set(Vec4f(1, 1, 1, 1));
    // With no sky light, the only light is the directional one, so a light facing away gives
    // black.
    lit.uSkyLightCol.set(Vec3f(0, 0, 0));
    lit.uLightCol.set(Vec3f(1, 1, 1));
    struct Case {
        Vec3f lightDir;
        uint32_t inside;
    };
    // A light along the normal gives the expected full white. The opposite direction gives the
    // other listed value, with only the alpha byte set.
    const Case cases[] = {{Vec3f(0, 0, 1), 0xffffffffu}, {Vec3f(0, 0, -1), 0x000000ffu}};
    for (const Case& c : cases) {
        lit.uLightDir.set(c.lightDir);
        // The clear colour's blue of 0.5 reads back as 0x80 (0.5 × 255 rounded), as the outside
        // pixels expect.
        gl.ClearColor(0.0f, 0.0f, 0.5f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The quad covers clip x and y from 0.25 to 0.75: pixels 10 to 13.
        EXPECT_EQ(pixel(12, 12), c.inside);
        EXPECT_EQ(pixel(10, 13), c.inside);
        // Pixels 8 and 6 lie below the quad's first pixel, 10, so they must keep the clear colour.
        EXPECT_EQ(pixel(8, 8), 0x000080ffu);
        EXPECT_EQ(pixel(6, 10), 0x000080ffu);
    }
    // Disables the arrays and releases the buffer and texture, so the GL state does not keep
    // pointing at deleted objects.
    for (const ShaderAttribute* a : attributes) gl.DisableVertexAttribArray(GLuint(a->location()));
    context->bindVertexBuffer(0);
    gl.DeleteBuffers(1, &buffer);
    gl.DeleteTextures(1, &texture);
}

// The deferred engine's programs link and have the inputs it sets.
TEST_F(MainShaders, DeferredProgramsLinkWithTheirInputs) {
    struct Case {
        const char* name;
        std::vector<const char*> uniforms;
    } cases[] = {
        {"deferred_channel", {"u_model", "u_fade", "u_renderChannel", "u_samplerChannels"}},
        {"deferred_compositor",
         {"u_model", "u_fade", "u_samplerColor", "u_samplerNormals", "u_samplerPositions", "u_samplerMaterial",
          "u_sunPos", "u_sunAmbDiffSpec", "u_eyePos", "u_simplePointLightCnt", "u_simplePointLightPos",
          "u_simplePointLightCol", "u_simplePointLightRad", "u_shadowPointLightCnt", "u_shadowPointLightPos"}},
        {"deferred_compositor_shadows",
         {"u_model", "u_fade", "u_samplerColor", "u_samplerPositions", "u_nearFar", "u_shadowPointLightCnt",
          "u_shadowPointLightPos", "u_shadowPointLightCol", "u_shadowPointLightRad",
          "u_shadowPointLightShadowSamplers"}},
    };
    // These programs are looked up by bare name, and their files are already registered by SetUp
    // from kNonMeshPrograms. Inputs are checked with raw GL location queries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::StderrCapture capture;
        RefPtr<ShaderProgram> program = context->getProgram(&system, String(c.name));
        ASSERT_TRUE(program && program->glName()) << capture.text();
        EXPECT_GE(gl.GetAttribLocation(program->glName(), "a_vertex"), 0);
        EXPECT_GE(gl.GetAttribLocation(program->glName(), "a_texCoord"), 0);
        for (const char* u : c.uniforms) EXPECT_GE(gl.GetUniformLocation(program->glName(), u), 0) << u;
    }
}

TEST_F(MainShaders, ParticleLinksWithTheParticleInputs) {
    kvtest::StderrCapture capture;
    // particle.vert and particle.frag come from kNonMeshPrograms, so SetUp has already registered
    // them.
    RefPtr<ShaderProgram> program = context->getProgram(&system, String("particle"));
    ASSERT_TRUE(program && program->glName() != 0) << capture.text();
    EXPECT_EQ(capture.text(), "");
    for (const char* attribute : {"a_startTime", "a_velocity", "a_startPos"}) {
        SCOPED_TRACE(attribute);
        EXPECT_GE(gl.GetAttribLocation(program->glName(), attribute), 0);
    }
    for (const char* uniform :
         {"u_viewProj", "u_sampler", "u_time", "u_startColor", "u_stopColor", "u_invMaxAge", "u_pointSize", "u_fade"}) {
        SCOPED_TRACE(uniform);
        EXPECT_GE(gl.GetUniformLocation(program->glName(), uniform), 0);
    }
}

// Makes gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const SkyProgram& p, std::ostream* out) { *out << p.name; }

// Each table row runs as its own instance of the MainShaders fixture, with a fresh context and
// system.
class SkyShaders : public MainShaders, public ::testing::WithParamInterface<SkyProgram> {};

TEST_P(SkyShaders, LinksWithTheInputsItsDrawSets) {
    const SkyProgram& p = GetParam();
    if (p.needsMultipleRenderTargets && !context->capabilities().multipleRenderTargets)
        GTEST_SKIP() << "built only with multiple render targets";
    for (const char* ending : {".vert", ".frag"}) {
        std::string file = std::string(p.name) + ending;
        // Only this row's two files are added, on top of what SetUp registered.
        system.add(("shaders/" + file).c_str(), shaderText(file));
    }
    kvtest::StderrCapture capture;
    RefPtr<ShaderProgram> program = context->getProgram(&system, String(p.name));
    ASSERT_TRUE(program && program->glName()) << capture.text();
    EXPECT_EQ(capture.text(), "");
    for (const char* a : p.attributes) EXPECT_GE(gl.GetAttribLocation(program->glName(), a), 0) << a;
    for (const char* u : p.uniforms) EXPECT_GE(gl.GetUniformLocation(program->glName(), u), 0) << u;
}

// Each instance is named after its program. gtest requires these names to be unique and made only
// of letters, digits and underscores, which the table's names meet.
INSTANTIATE_TEST_SUITE_P(NightSky, SkyShaders, ::testing::ValuesIn(kSkyPrograms),
                         [](const ::testing::TestParamInfo<SkyProgram>& info) { return std::string(info.param.name); });

void PrintTo(const PlanetProgram& p, std::ostream* out) { *out << p.name; }

class PlanetShaders : public MainShaders, public ::testing::WithParamInterface<PlanetProgram> {};

TEST_P(PlanetShaders, LinksWithTheInputsItsDrawSets) {
    const PlanetProgram& p = GetParam();
    if (p.needsMultipleRenderTargets && !context->capabilities().multipleRenderTargets)
        GTEST_SKIP() << "built only with multiple render targets";
    // Adds only this row's stage files. Rows that share a vertex file add it again in their own
    // fixture.
    for (const char* file : {p.vertex, p.fragment})
        system.add((std::string("shaders/") + file).c_str(), shaderText(file));
    kvtest::StderrCapture capture;
    // Links by the two file names, extension included, like the display's programs.
    RefPtr<ShaderProgram> program = context->getProgram(&system, String(p.vertex), String(p.fragment), String());
    ASSERT_TRUE(program && program->glName()) << capture.text();
    EXPECT_EQ(capture.text(), "");
    for (const char* a : p.attributes) EXPECT_GE(gl.GetAttribLocation(program->glName(), a), 0) << a;
    for (const char* u : p.uniforms) EXPECT_GE(gl.GetUniformLocation(program->glName(), u), 0) << u;
}

// Instance names come from the row's name, so they must be unique within this table.
INSTANTIATE_TEST_SUITE_P(Planet, PlanetShaders, ::testing::ValuesIn(kPlanetPrograms),
                         [](const ::testing::TestParamInfo<PlanetProgram>& info) {
                             return std::string(info.param.name);
                         });

void PrintTo(const TessPlanetProgram& p, std::ostream* out) { *out << p.name; }

class TessPlanetShaders : public MainShaders, public ::testing::WithParamInterface<TessPlanetProgram> {};

TEST_P(TessPlanetShaders, LinksWithTheInputsItsDrawSets) {
    const TessPlanetProgram& p = GetParam();
    // Every row here needs tessellation, so it is checked before the render-target requirement.
    if (!context->capabilities().tessellation) GTEST_SKIP() << "built only with tessellation";
    if (p.needsMultipleRenderTargets && !context->capabilities().multipleRenderTargets)
        GTEST_SKIP() << "built only with multiple render targets";
    for (const std::string& file : p.stages) system.add(("shaders/" + file).c_str(), shaderText(file));
    // Strips the extension, so "planet.tcs" becomes "planet". getProgram receives the five base
    // names in stage order.
    auto base = [](const std::string& file) { return String(file.substr(0, file.rfind('.')).c_str()); };
    kvtest::StderrCapture capture;
    RefPtr<ShaderProgram> program =
        context->getProgram(&system, base(p.stages[0]), base(p.stages[1]), base(p.stages[2]), base(p.stages[3]),
                            base(p.stages[4]), String());
    ASSERT_TRUE(program && program->glName()) << capture.text();
    EXPECT_EQ(capture.text(), "");
    // a_vertex is the only attribute checked for every tessellated program.
    for (const char* a : {"a_vertex"}) EXPECT_GE(gl.GetAttribLocation(program->glName(), a), 0) << a;
    for (const char* u : p.uniforms) EXPECT_GE(gl.GetUniformLocation(program->glName(), u), 0) << u;
}

// The "Planet" prefix is shared with the plain planet instantiation, but the suites differ, so the
// full test names stay distinct.
INSTANTIATE_TEST_SUITE_P(Planet, TessPlanetShaders, ::testing::ValuesIn(kTessPlanetPrograms),
                         [](const ::testing::TestParamInfo<TessPlanetProgram>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
