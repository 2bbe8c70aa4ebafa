// The planet's wire grid: a flat icosphere whose vertices carry their
// barycentric coordinates in a coarser grid triangle, placed by u_model.
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
uniform mat4 u_viewProj;
uniform mat4 u_model;
varying vec2 v_texCoord;
varying vec3 v_position;

void main(void)
{
    v_texCoord = a_texCoord;
    v_position = (u_model * vec4(a_vertex, 1.0)).xyz;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
