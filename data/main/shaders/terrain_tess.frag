#version 400 core
// The shaded tessellated terrain: grass low, rock on the steep and the
// middle heights (u_grassToRockMix), snow high (u_rockToSnowMix), each a
// base colour with its texture's detail, lit like terrain_xl.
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
    float sky = 0.5 + 0.5 * n.z;
    vec3 light = u_color.rgb * (1.0 + u_ambSkyPointFactors.x) +
                 u_skyLightCol * sky * (0.5 + u_ambSkyPointFactors.y) +
                 u_lightCol * diffuse * (0.6 + u_ambSkyPointFactors.z);
    fragColor = vec4(albedo * light * 1.4 + u_gridFade * 0.5, 1.0);
}
