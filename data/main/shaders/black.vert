// The solid band behind a text line.
attribute vec2 a_vertex;
uniform mat4 u_transform;

void main(void)
{
    gl_Position = u_transform * vec4(a_vertex, 0.0, 1.0);
}
