// Flowers in the glare pass, one at a time: the petals shine in their own
// colour.
attribute vec3 a_vertex;
uniform mat4 u_viewProj;

void main() {
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
