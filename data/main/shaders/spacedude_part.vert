// Rigid suit parts (helmet, back pack) carried by one bone each: the draw
// puts the whole transform into u_viewProj and u_model.
attribute vec3 a_vertex;
attribute vec3 a_normal;
uniform mat4 u_viewProj;
uniform mat4 u_model;
varying vec3 v_normal;
varying vec3 v_world;

void main() {
    v_normal = (u_model * vec4(a_normal, 0.0)).xyz;
    v_world = (u_model * vec4(a_vertex, 1.0)).xyz;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
