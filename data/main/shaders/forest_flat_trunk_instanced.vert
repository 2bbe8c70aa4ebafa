// "forest_flat_trunk_instanced": one instance per plant. a_matrixViewProj is the
// plant's model-view-projection, a_matrixNormal its unscaled transform (it
// turns the normal), a_params its colour; u_param.x is the pulse (0 to 10).
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute mat4 a_matrixViewProj;
attribute mat4 a_matrixNormal;
attribute vec4 a_params;
uniform vec4 u_param;
varying vec3 v_normal;
varying float v_height;
varying vec3 v_color;

void main() {
    v_normal = (a_matrixNormal * vec4(a_normal, 0.0)).xyz;
    v_height = a_vertex.z;
    v_color = a_params.rgb;
    gl_Position = a_matrixViewProj * vec4(a_vertex, 1.0);
}
