#version 400 core
// terrain_tess with the shadow cube at the main light, unpacked as
// LightDistanceToColor packs it; within its 100 units a point beyond the
// stored distance is in shadow, and a white cube (no casters) shadows
// nothing.
in vec3 e_world;
in vec3 e_normal;
in vec2 e_grid;
in float e_height;
out vec4 fragColor;
uniform sampler2D u_grassSampler;
uniform sampler2D u_rockSampler;
uniform sampler2D u_snowSampler;
uniform vec4 u_color;
uniform vec3 u_gridFade;
uniform vec3 u_skyLightCol;
uniform vec3 u_lightCol;
uniform vec3 u_lightPos;
uniform vec3 u_ambSkyPointFactors;
uniform vec2 u_grassToRockMix;
uniform vec2 u_rockToSnowMix;
uniform samplerCube u_samplerShadowCube;

float detail(vec4 t) { return mix(1.0, dot(t.rgb, vec3(0.3, 0.59, 0.11)) * 1.6, 0.35); }

void main() {
    vec3 n = normalize(e_normal);
    vec2 uv = e_world.xy / 150.0;
    float rockW = max(smoothstep(u_grassToRockMix.x, u_grassToRockMix.y, e_height), smoothstep(0.85, 0.7, n.z));
    float snowW = smoothstep(u_rockToSnowMix.x, u_rockToSnowMix.y, e_height);
    vec3 grass = vec3(0.30, 0.45, 0.18) * detail(texture(u_grassSampler, uv * 9.0));
    vec3 rock = vec3(0.45, 0.42, 0.38) * detail(texture(u_rockSampler, uv * 19.0));
    vec3 snow = vec3(0.92, 0.94, 0.98) * detail(texture(u_snowSampler, uv * 7.0));
    vec3 albedo = mix(mix(grass, rock, rockW), snow, snowW);
    float diffuse = max(dot(n, normalize(u_lightPos - e_world)), 0.0);
    vec3 fromLight = e_world - u_lightPos;
    float distance = length(fromLight);
    if (distance < 99.0) {
        float stored = dot(texture(u_samplerShadowCube, fromLight),
                           vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0)) * 100.0;
        if (distance > stored + 0.5) diffuse *= 0.3;
    }
    float sky = 0.5 + 0.5 * n.z;
    vec3 light = u_color.rgb * (1.0 + u_ambSkyPointFactors.x) +
                 u_skyLightCol * sky * (0.5 + u_ambSkyPointFactors.y) +
                 u_lightCol * diffuse * (0.6 + u_ambSkyPointFactors.z);
    fragColor = vec4(albedo * light * 1.4 + u_gridFade * 0.5, 1.0);
}
