#version 400 core
// The tessellated terrain's wire grid: lines of u_gridFade on the level's
// cell borders. u_xfade fades one level's grid out (negative grid
// parameter) or the next one in (positive): x is 2|p| - 1, y lies 0.2 above
// x for a positive p and 0.2 below for a negative one.
in vec3 e_world;
in vec3 e_normal;
in vec2 e_grid;
in float e_height;
out vec4 fragColor;
uniform vec3 u_gridFade;
uniform vec2 u_xfade;

void main() {
    float a = clamp((u_xfade.x + 1.0) * 0.5, 0.0, 1.0);
    float fade = u_xfade.y > u_xfade.x ? a : 1.0 - a;
    // Where cells are smaller than about six pixels only every 2^k-th line
    // is drawn, so that a fine level far away stays a grid and does not
    // fill in white.
    vec2 w = max(fwidth(e_grid), vec2(0.0001));
    float k = max(0.0, ceil(log2(max(w.x, w.y) * 6.0)));
    vec2 g = e_grid / exp2(k);
    w /= exp2(k);
    vec2 d = abs(fract(g - 0.5) - 0.5);
    vec2 l = 1.0 - smoothstep(0.25 * w, w, d);
    fragColor = vec4(u_gridFade * max(l.x, l.y) * fade, 1.0);
}
