// The moon: textured and lit by the main light, whose position the draw
// also hands over in object space (u_obj_lightPos).
attribute vec3 a_vertex;
attribute vec3 a_normal;
attribute vec2 a_texCoord;
uniform mat4 u_viewProj;
uniform vec3 u_obj_lightPos;
varying vec2 v_texCoord;
varying float v_diffuse;

void main() {
    v_texCoord = a_texCoord;
    v_diffuse = max(dot(normalize(a_normal), normalize(u_obj_lightPos - a_vertex)), 0.0);
    gl_Position = u_viewProj * vec4(a_vertex, 1.0);
}
