// Opaque black.
#ifdef GL_ES
precision mediump float;
#endif

void main(void)
{
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
