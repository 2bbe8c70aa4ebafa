// Composites an off-screen image: the unit quad placed by u_viewProj (the
// identity for a full-screen quad).
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
uniform mat4 u_viewProj;
varying vec2 v_texCoord;

void main(void)
{
    v_texCoord = a_texCoord;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
