// An untextured screen quad (or its border frame) placed by u_transform.
attribute vec3 a_vertex;
uniform mat4 u_transform;

void main(void)
{
    gl_Position = u_transform * vec4(a_vertex, 1.0);
}
