// A digit cell of the atlas tinted by u_color and faded by u_opacity.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform vec4 u_color;
uniform float u_opacity;
varying vec2 v_texcoord;

void main(void)
{
    vec4 c = texture2D(u_sampler, v_texcoord);
    gl_FragColor = vec4(c.rgb * u_color.rgb, c.a * u_color.a * u_opacity);
}
