// Shadow casters drawn into a shadow map's colour cube: the face camera sits
// at the map's centre (u_eyePos), and the fragment stage stores the
// distance to it. As in "lit", a static mesh passes its translation as
// u_objectPos and leaves it out of u_viewProj and u_model; it is added in
// object space (M^-1 built from cross products, GLSL 1.20 has no inverse()).
attribute vec3 a_vertex;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform vec3 u_objectPos;
uniform vec3 u_eyePos;
varying vec3 v_fromCentre;

void main() {
    vec3 c0 = u_model[0].xyz;
    vec3 c1 = u_model[1].xyz;
    vec3 c2 = u_model[2].xyz;
    vec3 r0 = cross(c1, c2);
    vec3 r1 = cross(c2, c0);
    vec3 r2 = cross(c0, c1);
    float det = dot(c0, r0);
    vec3 local = vec3(0.0);
    if (det != 0.0) local = vec3(dot(r0, u_objectPos), dot(r1, u_objectPos), dot(r2, u_objectPos)) / det;
    vec4 world = u_model * vec4(a_vertex + local, 1.0);
    v_fromCentre = world.xyz - u_eyePos;
    gl_Position = u_viewProj * vec4(a_vertex + local, 1.0);
}
