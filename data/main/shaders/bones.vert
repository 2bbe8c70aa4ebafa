// Debug lines of a skeleton, one colour per bone.
attribute vec3 a_vertex;
attribute vec3 a_color;
uniform mat4 u_viewProj;
varying vec3 v_color;

void main() {
    v_color = a_color;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
