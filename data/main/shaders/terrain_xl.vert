// The shaded terrain: smooth normals and three material layers, each with
// its texture coordinates in xy and its weight in z (grass, rock, snow; the
// weights of a vertex sum to 1).
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute vec2 a_grid;
attribute vec3 a_uv0;
attribute vec3 a_uv1;
attribute vec3 a_uv2;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform vec3 u_lightPos;
varying vec3 v_normal;
varying vec3 v_world;
varying vec3 v_toLight;
varying vec3 v_uv0;
varying vec3 v_uv1;
varying vec3 v_uv2;

void main() {
    v_world = (u_model * vec4(a_vertex, 1.0)).xyz;
    v_normal = a_normal;
    v_toLight = u_lightPos - v_world;
    v_uv0 = a_uv0;
    v_uv1 = a_uv1;
    v_uv2 = a_uv2;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
