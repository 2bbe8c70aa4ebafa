// The bound image scaled by u_fade.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform float u_fade;
varying vec2 v_texCoord;

void main(void)
{
    gl_FragColor = texture2D(u_sampler, v_texCoord) * u_fade;
}
