// A grass clump: four corners at one ground point, spread along the
// camera's right and up axes (u_camVecUp carries the clump's growth), so
// the clump always faces the camera. The upper corners sway with the
// clump's height: the noise texture, scrolled by time, gives each place its
// own gust.
attribute vec3 a_vertex;
attribute vec2 a_texcoord;
attribute vec2 a_screen;
uniform mat4 u_viewProj;
uniform vec3 u_camVecRight;
uniform vec3 u_camVecUp;
uniform sampler2D u_samplerNoise;
uniform float u_time;
uniform float u_windStrength;
varying vec2 v_texcoord;
varying float v_tip;

void main() {
    vec3 p = a_vertex + u_camVecRight * a_screen.x + u_camVecUp * a_screen.y;
    vec2 at = a_vertex.xy * 0.03 + vec2(u_time * 0.011, u_time * 0.007);
    vec4 gust = texture2DLod(u_samplerNoise, at, 0.0);
    float sway = step(0.001, a_screen.y) * a_screen.y;
    p.xy += (gust.xy - 0.5) * (u_windStrength * 12.0 + 0.08) * sway * length(u_camVecUp);
    v_texcoord = a_texcoord;
    v_tip = sway;
    gl_Position = u_viewProj * vec4(p, 1.0);
}
