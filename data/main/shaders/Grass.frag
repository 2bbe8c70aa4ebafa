// A grass clump from its atlas cell, blended without depth writes: texels
// that are nearly transparent are discarded, so the clump's cut-out edge
// does not hide what lies behind it.
uniform sampler2D u_sampler;
varying vec2 v_texcoord;
varying float v_tip;

void main() {
    vec4 c = texture2D(u_sampler, v_texcoord);
    if (c.a < 0.1) discard;
    gl_FragColor = vec4(c.rgb * (0.75 + 0.15 * v_tip), c.a);
}
