// The flame sheet's current frame, added to the frame (black adds nothing).
uniform sampler2D u_sampler;
varying vec2 v_texCoord;

void main() {
    gl_FragColor = vec4(texture2D(u_sampler, v_texCoord).rgb, 1.0);
}
