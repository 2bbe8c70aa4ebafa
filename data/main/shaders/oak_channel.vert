// The oak's mesh, placed by u_model (u_viewProj holds view-projection x
// model, u_normal turns the normals). The colour texture runs up the tree
// from bark to leaves; the grid overlay follows the world position.
attribute vec3 a_vertex;
attribute vec3 a_normal;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat4 u_normal;
varying vec3 v_world;
varying vec3 v_normal;
varying vec2 v_texCoord;

void main(void)
{
    v_world = (u_model * vec4(a_vertex, 1.0)).xyz;
    v_normal = (u_normal * vec4(a_normal, 0.0)).xyz;
    // The texture's first rows (t near 0) are the leaves, its last the bark.
    v_texCoord = vec2(a_vertex.x * 0.7 + a_vertex.y * 0.3, 1.0 - a_vertex.z * 0.25);
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
