// The space sphere. The generated cube map keeps the sky's up (z) on its
// y faces, so the lookup direction swaps y and z.
attribute vec3 a_vertex;
uniform mat4 u_viewProj;
varying vec3 v_direction;

void main() {
    v_direction = a_vertex.xzy;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
