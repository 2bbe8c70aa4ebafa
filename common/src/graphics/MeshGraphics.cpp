/*
 * Builds a drawable mesh from one document element. deSerialize first copies the element's
 * attributes into fields. activate then turns those fields into shaders, textures and shared
 * geometry, and joins the engine's pre-render list. Every file or shader name taken from a
 * document is checked with ResourceStore::isInsideMount before it is loaded. Geometry is kept in
 * the engine's mesh cache under the key "scene folder/binary name", so later meshes naming the
 * same file reuse the first record. activate needs deSerialize to have run, since it reads only
 * fields.
 */
#include "graphics/MeshGraphics.h"

#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLVertexArray.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshFile.h"
#include "system/Profiler.h"
#include "system/ResourceStore.h"
#include "system/System.h"

const char* const MeshGraphics::kUnnamed = "<unnamed mesh>";

namespace {

// Flags of the secondary textures, the fx textures, the main lights and the
// light map.
const uint32_t kPlainTextureFlags = 0xF14;
const uint32_t kCubeTextureFlags = 0x4000F14;
// Counter of the System's timing block that times resource loading.
// The stored name of a texture starts with its folder, "textures/".
const size_t kTextureFolderLength = 9;

void missingFileMessage(const String& meshName) {
    logError("MeshGraphics[%s] XML Data no longer supported, need a binary file!", meshName.c_str());
}

}  // namespace

// A negative offset marks an attribute as absent for MeshFile. The attributes left at 0 count as
// absent too, unless the VertexArray child gives them a positive offset.
MeshGraphics::MeshGraphics() {
    name = kUnnamed;
    // Texture coordinates 2 and 3, the tangent, the bump coordinates and the
    // bone weights start absent; the position, normal, texture coordinates
    // and light value start at offset 0.
    for (int attribute : {kMeshTexcoord2, kMeshTexcoord3, kMeshTangent, kMeshTexcoordBump, kMeshWeight})
        meshFile.attributeOffsets[attribute] = -1;
}

MeshGraphics::~MeshGraphics() {}

int MeshGraphics::initialize(System* sys, GLContext* context, GraphicsEngine* eng, TreeVisitor& visitor, bool) {
    deSerialize(visitor);
    return activate(sys, context, eng);
}

// The flag is restored after the draw so that the obstructor pass leaves the mesh's material
// unchanged for later passes.
void MeshGraphics::renderObstructor(RenderInfo& renderInfo) {
    bool wasZWriter = zWriter;
    zWriter = true;
    render(renderInfo);
    zWriter = wasZWriter;
}

// An empty name counts as unsafe here, so callers that accept empty names must test for that
// first.
bool MeshGraphics::isSafeName(const String& fileName) {
    return !fileName.isEmpty() && ResourceStore::isInsideMount(fileName);
}

// mipmapLevel 0, which useMipmaps="false" also forces, takes the first case. Any level outside 0
// to 2 takes the default.
uint32_t MeshGraphics::mainTextureFlags(int level) {
    switch (level) {
        case 0:
            return 0xF11;
        case 1:
            return 0x2F14;
        case 2:
            return 0xF14;
        default:
            return 0xF10;
    }
}

// Fields keep their constructor or previous values when an attribute is absent, so deSerialize can
// also be run again over an already read mesh.
int MeshGraphics::deSerialize(TreeVisitor& v) {
    String localName;
    bool useMipmaps = true;
    String type;
    v.attr("name", &localName)
        .attr("visible", &visible)
        .attr("light", &light)
        .attr("glowing", &glowing)
        .attr("dynamic", &dynamic)
        .attr("double_sided", &doubleSided)
        .attr("shd_transparent", &shadowTransparent)
        .attr("blend_type", &blendType)
        .attr("force_shader", &forceShader)
        .attr("mirror", &mirror)
        .attr("mirror_plane", &mirrorPlane)
        .attr("tovi_background", &background)
        .attr("zwriter", &zWriter)
        .attr("useMipmaps", &useMipmaps)
        .attr("mipmapLevel", &mipmapLevel)
        .attr("tovi_dynamic_cubemap", &dynamicCubemapName)
        .attr("type", &type)
        .attr("fx_textures", &fxTextureNames)
        .attr("main_lights", &mainLightNames)
        .attr("scene_name", &sceneFolder)
        .attr("bounds", &bounds)
        .attr("alpha", &alpha);
    if (!useMipmaps) mipmapLevel = 0;
    // Any other or missing type gives kOtherArray, which skips the IndexArray reading below.
    if (type == "IndexArray")
        arrayType = kIndexArray;
    else if (type == "VertexArray")
        arrayType = kVertexArray;
    else
        arrayType = kOtherArray;
    name = localName;

    v.value("Position", &position).value("Scale", &scale).value("Rotation", &rotation);
    v.attr("draw_at_origin", &drawAtOrigin);
    // drawPosition is fixed here from the element. A later setPosition call updates it again, even
    // with draw_at_origin set.
    drawPosition = drawAtOrigin ? Vec3f() : position;

    if (arrayType == kIndexArray) {
        // Without an IndexArray child the element itself carries the two
        // attributes.
        bool entered = v.enter("IndexArray");
        // This is read whether or not the child was entered. An IndexArray child with no binary
        // flag only produces the log line and still loads.
        v.attr("index_count", &indexCount).attr("binary", &indexBinary);
        if (!indexBinary) missingFileMessage(name);
        if (entered) v.leave();
    }

    // These element-level names are read first so that the same attributes on the VertexArray
    // child, read later, replace them.
    v.attr("texture", &textureName)
        .attr("tex2", &texture2Name)
        .attr("shader", &configuredShaderName)
        .attr("cube_texture", &cubeTextureName)
        .attr("tex3", &texture3Name)
        .attr("normal_map", &normalMapName);

    if (v.enter("VertexArray")) {
        // Offsets go straight into meshFile. vertexCount and renderType are copied into it later
        // by fileDescription.
        v.attr("vertex_count", &vertexCount)
            .attr("vertex_offset", &meshFile.attributeOffsets[kMeshVertex])
            .attr("normal_offset", &meshFile.attributeOffsets[kMeshNormal])
            .attr("texcoord_offset", &meshFile.attributeOffsets[kMeshTexcoord])
            .attr("tangent_offset", &meshFile.attributeOffsets[kMeshTangent])
            .attr("texcoordbump_offset", &meshFile.attributeOffsets[kMeshTexcoordBump])
            .attr("weight_offset", &meshFile.attributeOffsets[kMeshWeight])
            .attr("light_offset", &meshFile.attributeOffsets[kMeshLight])
            .attr("texcoord2_offset", &meshFile.attributeOffsets[kMeshTexcoord2])
            .attr("texcoord3_offset", &meshFile.attributeOffsets[kMeshTexcoord3])
            .attr("render_type", &renderType)
            .attr("interleaved", &interleaved)
            .attr("binary", &binaryName)
            .attr("texture", &textureName)
            .attr("tex2", &texture2Name)
            .attr("shader", &configuredShaderName)
            .attr("cube_texture", &cubeTextureName)
            .attr("tex3", &texture3Name);
        if (binaryName.isEmpty()) missingFileMessage(name);
        v.leave();
    }
    return 0;
}

RefPtr<MeshShader> MeshGraphics::getShader(GLContext* context, const String& shaderName) {
    const auto* cached = shaderCache.find(shaderName);
    // A cached empty pointer is returned as is, so a refused name is neither checked nor logged a
    // second time.
    if (cached) return cached->value;
    // The name comes from a document: each of its one or two base names must
    // stay inside the shader folder. A refused name is cached empty, so it is
    // reported once per mesh.
    RefPtr<MeshShader> made;
    // A name of the form "a|b" is checked as the two names "a" and "b". A name without a bar is
    // checked whole.
    long bar = shaderName.find('|');
    bool safe = bar < 0 ? ResourceStore::isInsideMount(shaderName)
                        : ResourceStore::isInsideMount(shaderName.substring(0, size_t(bar))) &&
                              ResourceStore::isInsideMount(shaderName.substring(size_t(bar) + 1, shaderName.length()));
    if (safe) {
        // The shader is tied to the mesh name and to the System wrapper, which activate sets
        // before calling prepare.
        made = RefPtr<MeshShader>(new MeshShader(system.get(), context, name, shaderName));
    } else {
        logError("MeshGraphics[%s]: shader name \"%s\" leaves the shader folder, refused", name.c_str(),
                 shaderName.c_str());
    }
    shaderCache.set(shaderName, made);
    return made;
}

void MeshGraphics::prepare(GLContext* context, GraphicsEngine*) {
    // All three names start equal. setShader can later change the active one without losing the
    // configured name.
    resolvedShaderName = configuredShaderName;
    activeShaderName = resolvedShaderName;
    shader = getShader(context, resolvedShaderName);
    dullShader = getShader(context, "dull");
    info.shaderName = activeShaderName;
}

RefPtr<Texture> MeshGraphics::loadNamedTexture(GLContext* context, const String& textureFile, uint32_t flags) {
    // An empty name (an empty list entry) stays inside the folder: the GL
    // layer answers it with its default texture like any unreadable file.
    if (!textureFile.isEmpty() && !isSafeName(textureFile)) {
        logError("MeshGraphics[%s]: texture name \"%s\" leaves the texture folder, refused", name.c_str(),
                 textureFile.c_str());
        return RefPtr<Texture>();
    }
    return context->loadTexture(system.get(), textureFile, flags, String());
}

void MeshGraphics::loadFxTextures(GLContext* context) {
    Vector<String> pieces;
    // Every piece adds an entry, even when its texture failed to load, so list positions match the
    // attribute's order.
    fxTextureNames.split(',', pieces);
    for (const String& piece : pieces) {
        RefPtr<FxTexture> fx(new FxTexture());
        fx->name = piece;
        fx->texture = loadNamedTexture(context, piece, kPlainTextureFlags);
        if (!fx->texture) logError("%s unable to load fx texture %s", name.c_str(), piece.c_str());
        fx->unused = 0;
        fxTextures.push_back(fx);
    }
}

void MeshGraphics::loadMainLights(GLContext* context) {
    Vector<String> pieces;
    mainLightNames.split(',', pieces);
    for (const String& piece : pieces) {
        Vector<String> parts;
        piece.split(':', parts);
        // An entry must hold exactly one colon, as in "light:texture". Anything else is logged and
        // skipped.
        if (parts.size() != 2) {
            logError("Unable to parse main light texture: %s (splits %d)", piece.c_str(), int(parts.size()));
            continue;
        }
        RefPtr<MainLight> mainLight(new MainLight());
        mainLight->lightName = parts[0];
        mainLight->textureName = parts[1];
        mainLight->texture = loadNamedTexture(context, parts[1], kPlainTextureFlags);
        mainLights.push_back(mainLight);
        // activate loads the "texture" attribute before this runs. So the first main light
        // supplies the main texture only when that attribute was empty or its load failed.
        if (!texture) {
            texture = mainLight->texture;
            currentMainLight = mainLight;
        }
    }
}

MeshFileDescription MeshGraphics::fileDescription() const {
    MeshFileDescription d = meshFile;
    d.meshName = name;
    d.sceneFolder = sceneFolder;
    d.binaryName = binaryName;
    // A negative count from the document becomes 0, so expectedSize never sees a wrapped unsigned
    // count.
    d.vertexCount = vertexCount > 0 ? uint64_t(vertexCount) : 0;
    d.indexCount = indexCount > 0 ? uint64_t(indexCount) : 0;
    d.indexBinary = indexBinary;
    d.renderType = int(renderType);
    return d;
}

bool MeshGraphics::loadGeometry() {
    MeshFileDescription d = fileDescription();
    // The stride is set before the cache lookup, so a mesh served from the cache still gets its
    // own stride.
    strideBytes = MeshFile::strideBytes(d.attributeOffsets);

    String key = MeshFile::cacheKey(d);
    meshData = engine->getCachedMesh(key);
    // A cached record is used as is, without comparing its counts or offsets with this element's.
    if (meshData) return true;
    // MeshFile times the lookup in the resource-loading timer, logs why a
    // file is missing or refused, and stages the blocks in the uploader,
    // which the scene loader flushes after each document.
    RefPtr<MeshData> loaded;
    if (MeshFile::load(system.get(), &engine->uploader, d, loaded) != MeshFile::kLoaded) return false;
    meshData = loaded;
    engine->setCachedMesh(key, meshData);
    return true;
}

int MeshGraphics::activate(System* sys, GLContext* context, GraphicsEngine* eng) {
    info.type = 0;
    // Example: blend_type="1" with shd_transparent="0" still makes the info transparent.
    info.transparent = shadowTransparent != 0 || blendType != 0;
    info.glowing = glowing;
    info.shaderName = activeShaderName;
    info.materialName = textureName;
    info.zWriter = zWriter;
    info.background = background;
    // Only one subtype is set, in this priority: mirror plane, then mirror, then light. Otherwise
    // subType keeps its previous value.
    if (mirrorPlane)
        info.subType = GraphicsInfo::kMirrorPlane;
    else if (mirror)
        info.subType = GraphicsInfo::kMirrored;
    else if (light != 0)
        info.subType = GraphicsInfo::kLight;

    // The wrapper must exist before prepare, because getShader passes system.get() to every new
    // shader.
    system = sys->createWrapper();
    prepare(context, eng);

    if (!cubeTextureName.isEmpty()) {
        cubeTexture = loadNamedTexture(context, cubeTextureName, kCubeTextureFlags);
        if (!cubeTexture) logError("Unable to load cube texture \"%s\"", cubeTextureName.c_str());
    }
    colorShader = getShader(context, "color");
    if (!textureName.isEmpty()) texture = loadNamedTexture(context, textureName, mainTextureFlags(mipmapLevel));
    if (!texture2Name.isEmpty()) texture2 = loadNamedTexture(context, texture2Name, kPlainTextureFlags);
    if (!texture3Name.isEmpty()) texture3 = loadNamedTexture(context, texture3Name, kPlainTextureFlags);
    if (!normalMapName.isEmpty()) normalMap = loadNamedTexture(context, normalMapName, kPlainTextureFlags);
    if (!fxTextureNames.isEmpty()) loadFxTextures(context);
    if (!mainLightNames.isEmpty()) loadMainLights(context);

    // The engine is stored only now, but before loadGeometry, which reaches the mesh cache and the
    // uploader through it.
    engine = eng;
    activated = true;
    loadTimer = profileRecord(sys, kProfileResourceLoad);

    // A mesh without a binary name, or with no vertices, gets an empty record instead, keeping its
    // index count.
    if (!binaryName.isEmpty() && vertexCount > 0) {
        if (!engine) {
            logError("MeshGraphics[%s]: Binary resource %s needs a graphics engine to load into", name.c_str(),
                     binaryName.c_str());
            return -1;
        }
        if (!loadGeometry()) return -1;
    } else {
        meshData = MeshFile::makeEmpty(indexCount > 0 ? uint64_t(indexCount) : 0);
    }

    if (engine && light != 0) {
        MeshGraphics* playfield = dynamic_cast<MeshGraphics*>(engine->findGraphics("Playfield"));
        // This early return skips addPreRenderMesh, so a light mesh without a Playfield is never
        // put on the pre-render list.
        if (!playfield) return 1;
        String lightMapName;
        Texture* main = playfield->texture.get();
        // Example: a Playfield texture stored as "textures/pf.png" gives the light map name
        // "pf.png". A texture with no GL name gives none.
        if (main && main->glName() != 0 && main->name.length() > kTextureFolderLength) {
            lightMapName = main->name.substring(kTextureFolderLength, main->name.length());
        }
        // A Playfield without a usable texture gives no light map.
        if (!lightMapName.isEmpty()) lightTexture = loadNamedTexture(context, lightMapName, kPlainTextureFlags);
    }
    if (engine) {
        engine->addPreRenderMesh(this);
        // fileBit is what render later tests against the render state's file mask, so it must
        // match the file being loaded now.
        fileBit = engine->currentFileBit;
    }
    return 0;
}
