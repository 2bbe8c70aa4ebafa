// Deep-sky pictures: the texture as it is. The highlight's constant alpha
// ramps them in over the sky; they are drawn with the "dull" vertex program.
uniform sampler2D u_sampler;
varying vec2 v_texCoord;

void main() {
    gl_FragColor = texture2D(u_sampler, v_texCoord);
}
