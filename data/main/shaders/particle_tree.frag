// The forest's sparks: the sprite texture tinted by the particle's colour
// and faded, for additive blending.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform float u_fade;
varying vec3 v_color;

void main(void)
{
    vec4 sprite = texture2D(u_sampler, gl_PointCoord);
    gl_FragColor = vec4(v_color * sprite.rgb * sprite.a * u_fade, 0.0);
}
