// "forest_flat_leaf" drawn one plant at a time: u_viewProj carries the model, u_model
// turns the normal; the object-space height goes to the fragment stage for
// the pulse.
attribute vec3 a_vertex;
attribute vec3 a_normal;
uniform mat4 u_viewProj;
uniform mat4 u_model;
varying vec3 v_normal;
varying float v_height;

void main() {
    v_normal = (u_model * vec4(a_normal, 0.0)).xyz;
    v_height = a_vertex.z;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
