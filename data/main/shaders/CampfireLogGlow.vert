// Camp-fire wood and stones: world position and normal for the fire's point
// light. The draw leaves the translation out of u_model and passes it as
// u_objectPos.
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute vec2 a_texCoord;
uniform mat4 u_viewProj;
uniform mat4 u_model;
uniform mat4 u_normal;
uniform vec3 u_objectPos;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_world;

void main() {
    vec3 world = (u_model * vec4(a_vertex, 1.0)).xyz + u_objectPos;
    v_texCoord = a_texCoord;
    v_normal = (u_normal * vec4(a_normal, 0.0)).xyz;
    v_world = world;
    gl_Position = u_viewProj * vec4(world, 1.0);
}
