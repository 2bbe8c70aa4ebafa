// The program and texture operations of the GL context, on its cache.
#include "core/PathUtils.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/GraphicsCache.h"
#include "system/System.h"

namespace {

// Without a cache nothing is kept: each request builds a new program.
RefPtr<ShaderProgram> buildUncached(System* system, GLContext* context, const String& folder, const String stages[5]) {
    // Stage names left empty keep an empty path, so create gets no file for that stage; the other
    // stages are joined under the shader folder.
    String paths[5];
    for (int i = 0; i < 5; ++i)
        if (!stages[i].isEmpty()) paths[i] = joinPath(folder, stages[i]);
    RefPtr<ShaderProgram> p(new ShaderProgram());
    ShaderProgram::create(system, context, paths[0], paths[1], paths[2], paths[3], paths[4], p.get());
    // A GL name of 0 means the program did not build; returning an empty pointer drops the only
    // reference to it.
    if (p->glName() == 0) return RefPtr<ShaderProgram>();
    return p;
}

}  // namespace

RefPtr<ShaderProgram> GLStateImpl::getProgram(System* system, const String& name) {
    return getProgram(system, name, String(), String());
}

RefPtr<ShaderProgram> GLStateImpl::getProgram(System* system, const String& vertex, const String& fragment,
                                              const String& extra) {
    if (cache) return cache->loadProgram(system, vertex, fragment, extra);
    // An empty fragment means vertex is a base name: for "sky" the stage files are sky.vert,
    // sky.frag, sky.tcs, sky.tes and sky.ges.
    if (fragment.isEmpty()) {
        const String stages[5] = {vertex + ".vert", vertex + ".frag", vertex + ".tcs", vertex + ".tes",
                                  vertex + ".ges"};
        return buildUncached(system, this, shaderPath, stages);
    }
    const String stages[5] = {vertex, fragment, String(), String(), String()};
    return buildUncached(system, this, shaderPath, stages);
}

RefPtr<ShaderProgram> GLStateImpl::getProgram(System* system, const String& vertex, const String& control,
                                              const String& evaluation, const String& fragment, const String& extra) {
    if (cache) return cache->loadTessProgram(system, vertex, control, evaluation, fragment, extra);
    const String stages[5] = {vertex + ".vert", fragment + ".frag", control + ".tcs", evaluation + ".tes", String()};
    return buildUncached(system, this, shaderPath, stages);
}

RefPtr<ShaderProgram> GLStateImpl::getProgram(System* system, const String& vertex, const String& control,
                                              const String& evaluation, const String& geometry, const String& fragment,
                                              const String& extra) {
    if (cache) return cache->loadProgramStages(system, vertex, control, evaluation, geometry, fragment, extra);
    const String stages[5] = {vertex + ".vert", fragment + ".frag", control + ".tcs", evaluation + ".tes",
                              geometry + ".ges"};
    return buildUncached(system, this, shaderPath, stages);
}

RefPtr<Texture> GLStateImpl::loadTexture(System* system, const String& name, uint32_t flags, const String& package) {
    if (cache) return cache->loadTexture(system, name, flags, package);
    if (flags & Texture::CubeMapFlag)
        return RefPtr<Texture>(Texture::createCubeFromFile(system, this, texturePath + name, flags));
    RefPtr<Texture> t(new Texture(this, GL_TEXTURE_2D));
    // The new texture is bound on unit 0 before the file is loaded into it, and it is returned
    // whether or not the load succeeded.
    t->bind(GL_TEXTURE0);
    Texture::createFromFile(system, this, t.get(), GL_TEXTURE_2D, joinPath(texturePath, name), flags);
    return t;
}

RefPtr<Texture> GLStateImpl::findTexture(const String& key) {
    // Without a cache every lookup misses. With a cache, a missing key gets a new empty entry,
    // whose texture is empty.
    if (!cache) return RefPtr<Texture>();
    return cache->textures[key].texture;
}

RefPtr<Texture> GLStateImpl::addTexture(const String& key, Texture* texture) {
    // The texture is taken into a reference before it is stored, so the cache and the caller share
    // it; without a cache only the returned pointer holds it here.
    RefPtr<Texture> held(texture);
    if (cache) cache->textures[key].texture = held;
    return held;
}

void GLStateImpl::unloadPackage(const String& package) {
    if (!cache) return;
    for (auto it = cache->textures.begin(); it != cache->textures.end(); ++it) {
        CachedTexture& entry = it->value;
        // Only loaded 2D textures of the package that have a reload function are unloaded; cube
        // maps and added textures have none and stay.
        if (entry.package != package || !entry.reload || !entry.loaded || !entry.texture) continue;
        Texture* t = entry.texture.get();
        // The context's binding records drop the name before it is deleted, because GL hands
        // deleted names out again.
        if (t->context) t->context->forgetTexture(t->texture);
        gl.DeleteTextures(1, &t->texture);
        // With the name at 0 the reload function generates a new one, and loaded set to false
        // marks the entry for reloadPackage.
        t->texture = 0;
        t->width = 0;
        t->height = 0;
        t->hasAlpha = false;
        entry.loaded = false;
    }
    // Program keys start with the package current at the request; the trailing dash keeps "world"
    // from matching keys of "worldmap".
    String prefix = package + "-";
    // The kept programs go into a new map that replaces the old one, so nothing is erased while
    // iterating.
    HashMap<String, RefPtr<ShaderProgram>> kept(17);
    for (auto it = cache->programs.begin(); it != cache->programs.end(); ++it) {
        if (!it->key.startsWith(prefix.c_str())) kept.set(it->key, it->value);
    }
    cache->programs = kept;
}

void GLStateImpl::reloadPackage(const String& package) {
    if (!cache) return;
    for (auto it = cache->textures.begin(); it != cache->textures.end(); ++it) {
        CachedTexture& entry = it->value;
        if (entry.package != package || entry.loaded || !entry.reload) continue;
        // A failed reload leaves the entry unloaded, so a later reloadPackage tries it again.
        if (entry.reload()) entry.loaded = true;
    }
}
