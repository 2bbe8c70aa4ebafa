// The forest's sparks: the sprite texture tinted by the particle's colour
// (its depth fade included), at half strength so that sparks crowding into
// one pixel add up to white only several deep, for additive blending.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
varying vec3 v_color;

void main(void)
{
    vec4 sprite = texture2D(u_sampler, gl_PointCoord);
    gl_FragColor = vec4(v_color * sprite.rgb * sprite.a * 0.5, 0.0);
}
