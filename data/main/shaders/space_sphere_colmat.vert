#version 330 core
// The space sphere into every channel at once; the lookup direction swaps
// y and z like the ordinary program's.
in vec3 a_vertex;
uniform mat4 u_viewProj;
out vec3 v_direction;

void main() {
    v_direction = a_vertex.xzy;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
