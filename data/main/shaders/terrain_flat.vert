// Flat-shaded terrain: one normal per triangle (the mesh repeats every
// corner with its face's normal), lit in world space.
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute vec2 a_grid;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform vec3 u_lightPos;
varying vec3 v_normal;
varying vec3 v_toLight;
varying vec2 v_grid;

void main() {
    vec3 world = (u_model * vec4(a_vertex, 1.0)).xyz;
    v_normal = a_normal;
    v_toLight = u_lightPos - world;
    v_grid = a_grid;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
