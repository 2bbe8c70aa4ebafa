// The texture as it is: screen quads of objects without translucency.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
varying vec2 v_texCoord;

void main(void)
{
    gl_FragColor = texture2D(u_sampler, v_texCoord);
}
