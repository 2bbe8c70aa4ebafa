// HUD batches whose vertices carry their own opacity (logo letters, ring
// and health segments).
attribute vec3 a_vertex;
attribute vec2 a_texcoord;
attribute float a_opacity;
uniform mat4 u_transform;
varying vec2 v_texcoord;
varying float v_opacity;

void main(void)
{
    v_texcoord = a_texcoord;
    v_opacity = a_opacity;
    gl_Position = u_transform * vec4(a_vertex, 1.0);
}
