// The planet camera's view frustum, a pyramid in the camera's own frame.
attribute vec3 a_vertex;
attribute vec2 a_texcoord;
uniform mat4 u_viewProj;
varying vec2 v_texcoord;

void main(void)
{
    v_texcoord = a_texcoord;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
