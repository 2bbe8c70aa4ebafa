// Instanced shadow casters: a_matrixModel places the instance in the world,
// a_matrixViewProj projects it for the face camera at the map's centre
// (u_eyePos); the fragment stage is that of "LightDistanceToColor".
attribute vec3 a_vertex;
attribute mat4 a_matrixModel;
attribute mat4 a_matrixViewProj;
uniform vec3 u_eyePos;
varying vec3 v_fromCentre;

void main() {
    vec4 world = a_matrixModel * vec4(a_vertex, 1.0);
    v_fromCentre = world.xyz - u_eyePos;
    gl_Position = a_matrixViewProj * vec4(a_vertex, 1.0);
}
