// Bark in grain stripes, lit by the sky and by the fire's point light:
// u_ambSkyPointFactors weighs ambient (x), sky (y) and point light (z); the
// light falls off with distance. The wood drawn with this program is the
// cold pile before the fire glows (6-0), lit by the night alone: the sky's
// share keeps it from black beside the meadow (the grass and the
// character's suit have such a floor too), and the glare pass, all weights
// 0, still sees it dark.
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
    float grain = 0.75 + 0.25 * sin(v_texCoord.x * 75.0 + sin(v_texCoord.y * 9.0) * 2.0);
    vec3 bark = vec3(0.36, 0.22, 0.12) * grain;
    vec3 light = u_skyLightCol * u_ambSkyPointFactors.x + vec3(0.05 + 0.35 * u_ambSkyPointFactors.y) +
                 u_lightCol * diffuse * u_ambSkyPointFactors.z * 4.0 / (1.0 + d * d);
    gl_FragColor = vec4(bark * light, 1.0);
}
