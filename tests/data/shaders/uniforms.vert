#version 120
attribute vec2 a_vertex;
uniform mat4 u_transform;
uniform vec4 u_planes[6];
uniform float u_scale;
uniform vec2 u_offset;
varying vec4 v_color;

void main() {
    v_color = u_planes[5] * u_scale;
    gl_Position = u_transform * vec4(a_vertex + u_offset, 0.0, 1.0);
}
