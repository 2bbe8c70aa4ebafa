// The sparkle sprite.
uniform sampler2D u_sampler;
varying vec2 v_texcoord;

void main() {
    gl_FragColor = texture2D(u_sampler, v_texcoord);
}
