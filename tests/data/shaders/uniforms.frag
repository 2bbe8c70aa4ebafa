uniform vec3 u_tint;
uniform int u_mode;
uniform bool u_enabled;
varying vec4 v_color;

void main() {
    vec4 c = v_color;
    if (u_mode == 1 && u_enabled) c.rgb = u_tint;
    gl_FragColor = c;
}
