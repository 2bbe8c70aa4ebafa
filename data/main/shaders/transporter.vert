// The transporter beam: a cylinder whose texture scrolls along its height
// by u_voffset.
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
uniform mat4 u_viewProj;
uniform float u_voffset;
varying vec2 v_texCoord;

void main() {
    v_texCoord = vec2(a_texCoord.x, a_texCoord.y + u_voffset);
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
