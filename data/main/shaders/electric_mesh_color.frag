// The glowing square: a plain glow in u_color while u_texRatio is 0, the
// grid lines of the texture as it grows to 1 (their alpha lets the scene
// show between the lines).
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
    float alpha = mix(0.9, grid.a, u_texRatio);
    vec3 glow = u_color.rgb * mix(vec3(1.0), grid.rgb * 1.5, u_texRatio);
    gl_FragColor = vec4(glow, alpha);
}
