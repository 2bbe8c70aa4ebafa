uniform sampler2D u_sampler;
varying vec2 v_texCoord;

void main() {
    gl_FragColor = texture2D(u_sampler, v_texCoord);
}
