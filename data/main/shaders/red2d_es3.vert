// Instanced squares for GL 3 contexts, placed in clip space by their own matrix (a_matrix, one
// per instance at location 1).
attribute vec3 a_vertex;
attribute mat4 a_matrix;

void main() {
    gl_Position = a_matrix * vec4(a_vertex, 1.0);
}
