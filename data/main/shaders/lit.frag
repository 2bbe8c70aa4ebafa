// Texture times u_color, lit by the sky colour plus the main light:
// u_lightDir is the unit direction from the surface towards the light
// (zero: no direct light). v_shade darkens per vertex or instance.
uniform sampler2D u_sampler;
uniform vec4 u_color;
uniform vec3 u_lightDir;
uniform vec3 u_lightCol;
uniform vec3 u_skyLightCol;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying float v_shade;

void main() {
    float len = length(v_normal);
    vec3 n = len > 0.0 ? v_normal / len : vec3(0.0);
    float diffuse = max(dot(n, u_lightDir), 0.0);
    vec3 light = (u_skyLightCol + u_lightCol * diffuse) * v_shade;
    vec4 t = texture2D(u_sampler, v_texCoord) * u_color;
    gl_FragColor = vec4(t.rgb * light, t.a);
}
