attribute vec2 a_vertex;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;

void main() {
    v_texCoord = a_texCoord;
    gl_Position = vec4(a_vertex, 0.0, 1.0);
}
