// The announcer's banner text: 2D positions placed by u_transform.
attribute vec2 a_vertex;
attribute vec2 a_texcoord;
uniform mat4 u_transform;
varying vec2 v_texcoord;

void main(void)
{
    v_texcoord = a_texcoord;
    gl_Position = u_transform * vec4(a_vertex, 0.0, 1.0);
}
