// The instance's colour, brightened as in "flowers_glow".
varying vec3 v_color;

void main() {
    gl_FragColor = vec4(clamp(v_color * 2.0, 0.0, 1.0), 1.0);
}
