// The glowing square: a plain glow in u_color while u_texRatio is 0, the
// grid lines of the texture as it grows to 1 (their alpha lets the scene
// show between the lines). The glow's strength (its brightest channel)
// also scales the alpha, so the square lights up from nothing and, once it
// has faded to black, leaves no dark square over the scene.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform vec4 u_color;
uniform float u_texRatio;
varying vec2 v_texCoord;

void main(void)
{
    vec4 grid = texture2D(u_sampler, v_texCoord);
    float strength = clamp(max(u_color.r, max(u_color.g, u_color.b)), 0.0, 1.0);
    float alpha = mix(0.9, grid.a, u_texRatio) * strength;
    vec3 glow = u_color.rgb * mix(vec3(1.0), grid.rgb * 1.5, u_texRatio);
    gl_FragColor = vec4(glow, alpha);
}
