#version 330 core
// Position only, into every deferred channel at once.
in vec3 a_vertex;
uniform mat4 u_viewProj;

void main()
{
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
