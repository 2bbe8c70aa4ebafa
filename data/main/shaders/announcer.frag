// The banner is drawn without blending: the glyph's uncovered texels are
// dropped so that only the letters cover the band.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
varying vec2 v_texcoord;

void main(void)
{
    vec4 c = texture2D(u_sampler, v_texcoord);
    if (c.a < 0.5)
        discard;
    gl_FragColor = vec4(c.rgb, 1.0);
}
