uniform samplerCube u_samplerCube;
varying vec3 v_direction;

void main() {
    gl_FragColor = textureCube(u_samplerCube, v_direction);
}
