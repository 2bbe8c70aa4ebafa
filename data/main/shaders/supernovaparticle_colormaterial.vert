#version 330 core
// Supernovae into every channel at once: points of a_size x u_size pixels
// in their own colour.
in vec3 a_vertex;
in float a_size;
in vec3 a_color;
uniform mat4 u_viewProj;
uniform float u_size;
out vec3 v_color;

void main() {
    v_color = a_color;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
    gl_PointSize = a_size * u_size;
}
