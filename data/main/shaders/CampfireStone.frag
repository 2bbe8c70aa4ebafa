// Grey stones round the fire, lit by the sky and by the fire's point light
// as the wood is.
uniform vec3 u_lightPos;
uniform vec3 u_lightCol;
uniform vec3 u_skyLightCol;
uniform vec3 u_ambSkyPointFactors;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_world;

void main() {
    float len = length(v_normal);
    vec3 n = len > 0.0 ? v_normal / len : vec3(0.0, 0.0, 1.0);
    vec3 toLight = u_lightPos - v_world;
    float d = length(toLight);
    float diffuse = d > 0.0 ? max(dot(n, toLight / d), 0.0) : 0.0;
    float speckle = 0.85 + 0.15 * sin(v_texCoord.x * 60.0) * sin(v_texCoord.y * 45.0);
    vec3 stone = vec3(0.42, 0.4, 0.38) * speckle;
    vec3 light = u_skyLightCol * u_ambSkyPointFactors.x + vec3(0.05) +
                 u_lightCol * diffuse * u_ambSkyPointFactors.z * 4.0 / (1.0 + d * d);
    gl_FragColor = vec4(stone * light, 1.0);
}
