#pragma once
// Shader files are written once, in the GLSL 1.20 style ("attribute",
// "varying", "texture2D", "textureCube", "gl_FragColor"), and rewritten per
// stage for the dialect of the running context: GLSL 1.20 on legacy desktop
// contexts, 3.30 core on desktop GL 3 and later (or the context's own GLSL
// version where that is 1.30 to 1.50), GLSL ES 1.00 on ES 2 and
// GLSL ES 3.00 on ES 3. A "#version" line survives only when it ends with
// "core" (desktop) or "es" (ES); one ending with "tovi_advanced_shader" asks
// for the newer header.
#include "String"

class GLContext;

// What the rewriting needs to know of a context.
struct ShaderDialect {
    bool openGLES = false;
    int majorVersion = 0;
    int glslVersion = 0;  // major * 100 + minor
};

// Fills out with source rewritten for the context's dialect; stage is a
// ShaderStage number.
void rewriteShaderSource(GLContext* context, int stage, const String& source, String& out);
void rewriteShaderSource(const ShaderDialect& dialect, int stage, const String& source, String& out);

// out = line with the GLSL 1.20 keywords replaced by their GL 3 forms, each
// keyword at its first occurrence in the line only.
void modernizeShaderLine(String& out, const String& line, int stage);

// When from occurs in in, out = in with its first occurrence of from
// replaced by to; otherwise out is left as it was (callers pass the same
// string as in and out).
void replaceFirst(const String& from, const String& to, const String& in, String& out);
