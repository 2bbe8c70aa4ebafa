// The atlas picture with its alpha scaled by u_opacity.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform float u_opacity;
varying vec2 v_texcoord;

void main(void)
{
    vec4 c = texture2D(u_sampler, v_texcoord);
    gl_FragColor = vec4(c.rgb, c.a * u_opacity);
}
