#version 330 core
// The electric mesh into every deferred channel at once.
in vec3 a_vertex;
uniform mat4 u_viewProj;
out vec2 v_texCoord;

void main()
{
    v_texCoord = a_vertex.xy * 0.5 + 0.5;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
