// White suit cloth lit by the sky and the fire's point light, with a rim in
// the transporter's tint (u_color) and the surroundings mirrored from the
// dynamic cube map.
uniform vec3 u_lightPos;
uniform vec3 u_lightCol;
uniform vec3 u_skyLightCol;
uniform vec3 u_ambSkyPointFactors;
uniform vec3 u_eyePos;
uniform vec4 u_color;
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
    float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0);
    vec3 mirrored = textureCube(u_samplerDynamicCube, reflect(-toEye, n)).rgb;
    vec3 cloth = vec3(0.85, 0.86, 0.9);
    vec3 light = u_skyLightCol * u_ambSkyPointFactors.x + vec3(0.3) + vec3(0.25) * max(n.z, 0.0) +
                 u_lightCol * diffuse * u_ambSkyPointFactors.z * 6.0 / (1.0 + 0.3 * d * d);
    gl_FragColor = vec4(cloth * light + mirrored * 0.35 + u_color.rgb * rim * 0.4, 1.0);
}
