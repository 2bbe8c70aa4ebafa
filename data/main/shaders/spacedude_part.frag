// Hard shell parts: a silver shell whose reflection of the dynamic
// cube map is sharpened by u_contrast, lit by the fire's point light.
uniform vec3 u_lightPos;
uniform vec3 u_lightCol;
uniform vec3 u_skyLightCol;
uniform vec3 u_ambSkyPointFactors;
uniform vec3 u_eyePos;
uniform float u_contrast;
uniform samplerCube u_samplerDynamicCube;
varying vec3 v_normal;
varying vec3 v_world;

void main() {
    float len = length(v_normal);
    vec3 n = len > 0.0 ? v_normal / len : vec3(0.0, 0.0, 1.0);
    vec3 toLight = u_lightPos - v_world;
    float d = length(toLight);
    float diffuse = d > 0.0 ? max(dot(n, toLight / d), 0.0) : 0.0;
    vec3 toEye = normalize(u_eyePos - v_world);
    vec3 mirrored = textureCube(u_samplerDynamicCube, reflect(-toEye, n)).rgb;
    mirrored = clamp((mirrored - 0.5) * u_contrast + 0.5, 0.0, 1.0);
    float spec = pow(max(dot(reflect(-normalize(toLight), n), toEye), 0.0), 24.0);
    vec3 shell = vec3(0.78, 0.8, 0.86);
    vec3 light = u_skyLightCol * u_ambSkyPointFactors.x + vec3(0.3) + vec3(0.25) * max(n.z, 0.0) +
                 u_lightCol * diffuse * u_ambSkyPointFactors.z * 6.0 / (1.0 + 0.3 * d * d);
    gl_FragColor = vec4(shell * light + mirrored * 0.3 + u_lightCol * spec, 1.0);
}
