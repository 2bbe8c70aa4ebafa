// The beam's glow, added to what lies behind it.
uniform sampler2D u_sampler;
varying vec2 v_texCoord;

void main() {
    gl_FragColor = texture2D(u_sampler, v_texCoord);
}
