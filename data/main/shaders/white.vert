// Plain white geometry for test objects.
attribute vec3 a_vertex;
uniform mat4 u_viewProj;

void main() {
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
