// The star sprite tinted by u_color; its alpha shapes the point.
uniform sampler2D u_sampler;
uniform vec3 u_color;

void main() {
    vec4 sprite = texture2D(u_sampler, gl_PointCoord);
    gl_FragColor = vec4(u_color * sprite.rgb, sprite.a);
}
