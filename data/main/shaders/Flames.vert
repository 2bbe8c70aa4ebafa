// The camp fire's flame layers: one quad per layer, u_transform holds the
// view-projection, the place and the turn towards the viewer.
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
uniform mat4 u_transform;
varying vec2 v_texCoord;

void main() {
    v_texCoord = a_texCoord;
    gl_Position = u_transform * vec4(a_vertex, 1.0);
}
