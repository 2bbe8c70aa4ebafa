#pragma once
// The readers of compressed texture files: legacy PVR (".pvrtv") and PVR 3
// (".pvr") for PVRTC, ".atitc" for ATC, ".pkm" for ETC1 and ".dds" for DXT1
// and DXT3. Each checks the header (TextureLayout), sets the texture's size
// and alpha flag, applies the flags and uploads the levels the file really
// holds with glCompressedTexImage2D, without decoding pixels. The texture is
// bound by the caller; target is GL_TEXTURE_2D or a cube face. 0 for
// success, -1 for failure (the caller then makes the checkerboard).
#include "RefPtr"
#include "gl/GLDefs.h"
#include "gl/Texture.h"
#include "system/Resource.h"

class GLContext;
class System;

int readPvrLegacy(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture,
                  TextureFlags flags, GLenum target);
int readPvr3(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
             GLenum target);
int readAtitc(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
              GLenum target);
int readPkm(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
            GLenum target);
int readDds(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
            GLenum target);
