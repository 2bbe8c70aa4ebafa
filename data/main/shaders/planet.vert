// The tessellated planet: the coarse unit icosphere's corners, handed to
// the tessellation stages as they are.
attribute vec3 a_vertex;
attribute vec3 a_tangent;
varying vec3 vs_position;

void main(void)
{
    vs_position = a_vertex + a_tangent * 0.0;
    gl_Position = vec4(a_vertex, 1.0);
}
