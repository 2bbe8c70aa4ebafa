// The sparkle sprite. The stars are added to the frame scaled by the
// constant blend alpha, which leaves the texel's own alpha unused: the
// sprite's shape lives in its alpha, so the colour is weighted by it here
// and the quad adds nothing where the sprite is transparent.
uniform sampler2D u_sampler;
varying vec2 v_texcoord;

void main() {
    vec4 texel = texture2D(u_sampler, v_texcoord);
    gl_FragColor = vec4(texel.rgb * texel.a, texel.a);
}
