// "flowers_smooth_trunk", smooth flowers: sky light plus the main light's diffuse term. u_lightDir points from the surface to the light.
uniform vec4 u_color;
uniform vec3 u_lightDir;
uniform vec3 u_lightCol;
uniform vec3 u_skyLightCol;
uniform float u_pulseHeight;
varying vec3 v_normal;
varying float v_height;

void main() {
    float len = length(v_normal);
    vec3 n = len > 0.0 ? v_normal / len : vec3(0.0, 0.0, 1.0);
    float diffuse = max(dot(n, u_lightDir), 0.0);
    vec3 light = vec3(0.45) + u_skyLightCol + u_lightCol * diffuse;
    // The pulse (0 to 10) lights the plant from the ground up: below the
    // pulse line the plant glows warm.
    float line = u_pulseHeight * 0.45;
    float glow = 1.0 - smoothstep(line - 0.25, line, v_height);
    glow *= step(0.001, u_pulseHeight);
    vec3 c = u_color.rgb * light + vec3(1.0, 0.85, 0.4) * glow * 0.6;
    gl_FragColor = vec4(c, 1.0);
}
