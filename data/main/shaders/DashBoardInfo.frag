// White glyphs with their coverage in alpha, coloured by u_color.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform vec4 u_color;
varying vec2 v_texcoord;

void main(void)
{
    gl_FragColor = texture2D(u_sampler, v_texcoord) * u_color;
}
