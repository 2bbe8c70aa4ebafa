// The space suit's skinned body: each vertex follows up to two bones,
// a_bones = (first bone, second bone, first weight, second weight). The
// draw puts the whole model transform into u_viewProj and u_model.
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute vec4 a_bones;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat4 u_bones[64];
varying vec3 v_normal;
varying vec3 v_world;

void main() {
    mat4 skin = u_bones[int(a_bones.x)] * a_bones.z + u_bones[int(a_bones.y)] * a_bones.w;
    vec4 posed = skin * vec4(a_vertex, 1.0);
    v_normal = (u_model * skin * vec4(a_normal, 0.0)).xyz;
    v_world = (u_model * posed).xyz;
    gl_Position = u_viewProj * posed;
}
