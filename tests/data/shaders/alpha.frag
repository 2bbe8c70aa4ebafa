uniform sampler2D u_sampler;
uniform vec4 u_color;
varying vec2 v_texCoord;

void main() {
    vec4 t = texture2D(u_sampler, v_texCoord);
    gl_FragColor = vec4(u_color.rgb, u_color.a * t.a);
}
