// Supernovae: points of a_size x u_size pixels in their own colour.
attribute vec3 a_vertex;
attribute float a_size;
attribute vec3 a_color;
uniform mat4 u_viewProj;
uniform float u_size;
varying vec3 v_color;

void main() {
    v_color = a_color;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
    gl_PointSize = a_size * u_size;
}
