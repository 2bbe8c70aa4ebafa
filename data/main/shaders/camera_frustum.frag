// The wire texture over a faint fill, in u_color; the draw's constant
// alpha makes it translucent.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform vec4 u_color;
varying vec2 v_texcoord;

void main(void)
{
    float wire = texture2D(u_sampler, v_texcoord * 4.0).a;
    gl_FragColor = u_color * (0.3 + 0.7 * wire);
}
