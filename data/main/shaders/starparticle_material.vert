// Point stars into the material channel: each point is a_size x u_size pixels.
attribute vec3 a_vertex;
attribute float a_size;
uniform mat4 u_viewProj;
uniform float u_size;

void main() {
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
    gl_PointSize = a_size * u_size;
}
