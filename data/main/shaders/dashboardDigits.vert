// The dashboard's digit glyphs: unit squares scaled and placed by
// u_transform.
attribute vec3 a_vertex;
attribute vec2 a_texcoord;
uniform mat4 u_transform;
varying vec2 v_texcoord;

void main(void)
{
    v_texcoord = a_texcoord;
    gl_Position = u_transform * vec4(a_vertex, 1.0);
}
