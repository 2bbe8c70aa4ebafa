// Text: the colour from u_color (its alpha already scaled by the
// opacities), the coverage from the texture's alpha (alpha-only text
// textures or RGBA ones).
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform vec4 u_color;
varying vec2 v_texCoord;

void main(void)
{
    gl_FragColor = vec4(u_color.rgb, u_color.a * texture2D(u_sampler, v_texCoord).a);
}
