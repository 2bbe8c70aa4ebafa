// The skinned body as a shadow caster: posed by its bones as in
// "spacedude_suit", then the distance to the shadow map's centre
// (u_eyePos) goes to the fragment stage.
attribute vec3 a_vertex;
attribute vec4 a_bones;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat4 u_bones[64];
uniform vec3 u_eyePos;
varying vec3 v_fromCentre;

void main() {
    mat4 skin = u_bones[int(a_bones.x)] * a_bones.z + u_bones[int(a_bones.y)] * a_bones.w;
    vec4 posed = skin * vec4(a_vertex, 1.0);
    v_fromCentre = (u_model * posed).xyz - u_eyePos;
    gl_Position = u_viewProj * posed;
}
