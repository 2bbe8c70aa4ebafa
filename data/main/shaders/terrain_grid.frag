// Thin lines of u_gridFade on the cell borders, about one pixel
// wide at any distance, black between them (the grid draws additively).
varying vec2 v_grid;
uniform vec3 u_gridFade;

void main() {
    vec2 d = abs(fract(v_grid - 0.5) - 0.5);
    vec2 w = max(fwidth(v_grid), vec2(0.0001));
    vec2 l = 1.0 - smoothstep(0.25 * w, w, d);
    float line = max(l.x, l.y);
    gl_FragColor = vec4(u_gridFade * line, 1.0);
}
