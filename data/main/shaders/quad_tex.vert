// A screen quad: the unit square placed by u_transform; the texture
// coordinates (-1..1 over the quad) pick the rectangle whose centre and
// half extent u_texTransform holds.
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
uniform mat4 u_transform;
uniform vec4 u_texTransform;
varying vec2 v_texCoord;

void main(void)
{
    v_texCoord = u_texTransform.xy + a_texCoord * u_texTransform.zw;
    gl_Position = u_transform * vec4(a_vertex, 1.0);
}
