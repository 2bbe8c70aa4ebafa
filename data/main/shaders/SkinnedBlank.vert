// The skinned body in the glare pass: posed by its bones, drawn flat.
attribute vec3 a_vertex;
attribute vec4 a_bones;
uniform mat4 u_viewProj;
uniform mat4 u_bones[64];

void main() {
    mat4 skin = u_bones[int(a_bones.x)] * a_bones.z + u_bones[int(a_bones.y)] * a_bones.w;
    gl_Position = u_viewProj * (skin * vec4(a_vertex, 1.0));
}
