// The flower's colour, brightened: its components are small (a palette byte
// times 0.4/255).
uniform vec4 u_color;

void main() {
    gl_FragColor = vec4(clamp(u_color.rgb * 2.0, 0.0, 1.0), 1.0);
}
