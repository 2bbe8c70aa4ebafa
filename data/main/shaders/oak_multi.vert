#version 330 core
// The oak's mesh into every deferred channel at once; see oak_channel.vert.
in vec3 a_vertex;
in vec3 a_normal;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat4 u_normal;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_texCoord;

void main()
{
    v_world = (u_model * vec4(a_vertex, 1.0)).xyz;
    v_normal = (u_normal * vec4(a_normal, 0.0)).xyz;
    // The texture's first rows (t near 0) are the leaves, its last the bark.
    v_texCoord = vec2(a_vertex.x * 0.7 + a_vertex.y * 0.3, 1.0 - a_vertex.z * 0.25);
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
