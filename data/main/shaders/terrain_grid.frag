// Thin lines of u_gridFade on the cell borders, about one pixel
// wide at any distance, black between them (the grid draws additively).
varying vec2 v_grid;
uniform vec3 u_gridFade;

void main() {
    // Where cells are smaller than about six pixels only every 2^k-th line
    // is drawn, so that a fine level far away stays a grid and does not
    // fill in white.
    vec2 w = max(fwidth(v_grid), vec2(0.0001));
    float k = max(0.0, ceil(log2(max(w.x, w.y) * 6.0)));
    vec2 g = v_grid / exp2(k);
    w /= exp2(k);
    vec2 d = abs(fract(g - 0.5) - 0.5);
    vec2 l = 1.0 - smoothstep(0.25 * w, w, d);
    gl_FragColor = vec4(u_gridFade * max(l.x, l.y), 1.0);
}
