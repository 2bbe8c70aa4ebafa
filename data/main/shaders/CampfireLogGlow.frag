// Glowing wood: the lit bark of "CampfireLog" plus embers that glow in the
// grain, strongest at the foot of each log where the fire burns.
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
    vec3 bark = vec3(0.22, 0.13, 0.08) * grain;
    vec3 light = u_skyLightCol * u_ambSkyPointFactors.x + vec3(0.05) +
                 u_lightCol * diffuse * u_ambSkyPointFactors.z * 4.0 / (1.0 + d * d);
    float cracks = smoothstep(0.6, 0.95, sin(v_texCoord.x * 40.0 + v_texCoord.y * 23.0) * 0.5 + 0.5);
    float heat = (1.0 - v_texCoord.y) * (1.0 - v_texCoord.y);
    vec3 glow = vec3(1.0, 0.35, 0.05) * (cracks * 0.9 + 0.15) * heat;
    gl_FragColor = vec4(bark * light + glow, 1.0);
}
