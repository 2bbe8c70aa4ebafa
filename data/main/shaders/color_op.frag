// A flat colour, its alpha already scaled by the opacities.
#ifdef GL_ES
precision mediump float;
#endif
uniform vec4 u_color;

void main(void)
{
    gl_FragColor = u_color;
}
