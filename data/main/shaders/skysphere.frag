// The dome's gradient faded towards black by u_fade.
uniform float u_fade;
varying vec3 v_color;

void main() {
    gl_FragColor = vec4(v_color * u_fade, 1.0);
}
