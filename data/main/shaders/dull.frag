// The texture times u_color; a mesh without a texture uses "color" instead.
uniform sampler2D u_sampler;
uniform vec4 u_color;
varying vec2 v_texCoord;

void main() {
    gl_FragColor = texture2D(u_sampler, v_texCoord) * u_color;
}
