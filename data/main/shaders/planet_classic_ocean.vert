// The classic planet's ocean: the unit sphere scaled to the sea level by
// u_model (u_viewProj holds view-projection x model); v_height is 1.
attribute vec3 a_vertex;
attribute vec3 a_normal;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat4 u_normal;
varying vec3 v_position;
varying vec3 v_normal;
varying float v_height;

void main(void)
{
    v_position = (u_model * vec4(a_vertex, 1.0)).xyz;
    v_normal = (u_normal * vec4(a_normal, 0.0)).xyz;
    v_height = length(a_vertex);
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
