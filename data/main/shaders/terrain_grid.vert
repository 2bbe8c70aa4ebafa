// The terrain's wire grid: the mesh placed by u_viewProj (which carries the
// level's height factor and offset); the grid coordinate counts heightfield
// cells and u_texCoordFactor makes the lines denser while the grid
// cross-fades to a finer level.
attribute vec3 a_vertex;
attribute vec2 a_grid;
uniform mat4 u_viewProj;
uniform float u_texCoordFactor;
varying vec2 v_grid;

void main() {
    v_grid = a_grid * u_texCoordFactor;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
