// Flowers in the glare pass, one instance per flower with its colour in
// a_params.
attribute vec3 a_vertex;
attribute mat4 a_matrixViewProj;
attribute vec4 a_params;
varying vec3 v_color;

void main() {
    v_color = a_params.rgb;
    gl_Position = a_matrixViewProj * vec4(a_vertex, 1.0);
}
