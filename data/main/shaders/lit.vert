// Textured and lit. The draw leaves the translation out of u_viewProj and
// u_model and passes it as u_objectPos (zero for a dynamic mesh, whose
// matrices hold it); the translation is added here in object space:
// VP * M * (v + M^-1 * t) = VP * (M * v + t). M^-1 of the rotation and scale
// is built from cross products, as GLSL 1.20 has no inverse().
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute vec2 a_texCoord;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat4 u_normal;
uniform vec3 u_objectPos;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying float v_shade;

void main() {
    vec3 c0 = u_model[0].xyz;
    vec3 c1 = u_model[1].xyz;
    vec3 c2 = u_model[2].xyz;
    vec3 r0 = cross(c1, c2);
    vec3 r1 = cross(c2, c0);
    vec3 r2 = cross(c0, c1);
    float det = dot(c0, r0);
    vec3 local = vec3(0.0);
    if (det != 0.0) local = vec3(dot(r0, u_objectPos), dot(r1, u_objectPos), dot(r2, u_objectPos)) / det;
    v_texCoord = a_texCoord;
    v_normal = (u_normal * vec4(a_normal, 0.0)).xyz;
    v_shade = 1.0;
    gl_Position = u_viewProj * vec4(a_vertex + local, 1.0);
}
