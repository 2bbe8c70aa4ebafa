// The supernova sprite in the point's colour.
uniform sampler2D u_sampler;
varying vec3 v_color;

void main() {
    vec4 sprite = texture2D(u_sampler, gl_PointCoord);
    gl_FragColor = vec4(v_color * sprite.rgb, sprite.a);
}
