// The material channel under a star: u_material, shaped by the sprite.
uniform sampler2D u_sampler;
uniform vec4 u_material;

void main() {
    float shape = texture2D(u_sampler, gl_PointCoord).a;
    gl_FragColor = vec4(u_material.rgb, u_material.a * shape);
}
