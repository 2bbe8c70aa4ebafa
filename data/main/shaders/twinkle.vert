// Twinkling stars: each corner moves from the star's position along the
// camera's right and up vectors by a_screen x a_size, so the quad faces the
// camera; a size of 0 leaves nothing to see.
attribute vec3 a_vertex;
attribute vec2 a_texcoord;
attribute vec2 a_screen;
attribute float a_size;
uniform mat4 u_viewProj;
uniform vec3 u_camVecUp;
uniform vec3 u_camVecRight;
varying vec2 v_texcoord;

void main() {
    vec3 corner = a_vertex + (a_screen.x * u_camVecRight + a_screen.y * u_camVecUp) * a_size;
    v_texcoord = a_texcoord;
    gl_Position = u_viewProj * vec4(corner, 1.0);
}
