// Positions only, in black: what hides glare and casts shadows.
attribute vec3 a_vertex;
uniform mat4 u_viewProj;

void main(void)
{
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
