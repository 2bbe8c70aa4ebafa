// The vertex stage of "lit" for instanced draws ("lit_instanced|lit"): each
// instance brings its model-view-projection (a_matrixViewProj) and its second
// matrix (a_matrixNormal, the transform without scale, which turns the
// normal); a_params.x darkens the instance (0: full light, 1: black).
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute vec2 a_texCoord;
attribute mat4 a_matrixViewProj;
attribute mat4 a_matrixNormal;
attribute vec4 a_params;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying float v_shade;

void main() {
    v_texCoord = a_texCoord;
    v_normal = (a_matrixNormal * vec4(a_normal, 0.0)).xyz;
    v_shade = 1.0 - clamp(a_params.x, 0.0, 1.0);
    gl_Position = a_matrixViewProj * vec4(a_vertex, 1.0);
}
