// The nebula of the cube map times u_color.
uniform samplerCube u_sampler;
uniform vec4 u_color;
varying vec3 v_direction;

void main() {
    gl_FragColor = textureCube(u_sampler, v_direction) * u_color;
}
