#pragma once
// The root of the GL context's class tree: the object through which programs
// and textures are shared by name. It holds no data of its own.
class GLObjectCache {
public:
    virtual ~GLObjectCache() {}
};
