// The texture with its alpha scaled by the object's and the quad's opacity.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform float u_opacity;
varying vec2 v_texCoord;

void main(void)
{
    vec4 color = texture2D(u_sampler, v_texCoord);
    gl_FragColor = vec4(color.rgb, color.a * u_opacity);
}
