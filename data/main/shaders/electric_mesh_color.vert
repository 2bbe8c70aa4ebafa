// The electric mesh's unit square, placed by u_viewProj (view-projection x
// model); the grid texture spans the square once.
attribute vec3 a_vertex;
uniform mat4 u_viewProj;
varying vec2 v_texCoord;

void main(void)
{
    v_texCoord = a_vertex.xy * 0.5 + 0.5;
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
