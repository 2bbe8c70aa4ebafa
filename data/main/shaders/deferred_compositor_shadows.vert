// The deferred engine's screen quad (0 to 2 in x and y) placed by u_model
// in clip space.
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
uniform mat4 u_model;
varying vec2 v_texCoord;

void main(void)
{
    v_texCoord = a_texCoord;
    gl_Position = u_model * vec4(a_vertex, 1.0);
}
