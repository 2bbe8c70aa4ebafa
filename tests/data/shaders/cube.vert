attribute vec2 a_vertex;
uniform vec3 u_direction;
varying vec3 v_direction;

void main() {
    v_direction = u_direction;
    gl_Position = vec4(a_vertex, 0.0, 1.0);
}
