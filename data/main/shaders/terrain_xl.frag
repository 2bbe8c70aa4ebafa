// Grass, rock and snow by their weights: a base colour per material with
// its texture's detail, lit by the ambient colour, the sky and the main
// light, tinted by the level's glow (u_gridFade).
uniform sampler2D u_samplerGrass;
uniform sampler2D u_samplerRock;
uniform sampler2D u_samplerSnow;
uniform vec4 u_color;
uniform vec3 u_gridFade;
uniform vec3 u_skyLightCol;
uniform vec3 u_lightCol;
uniform vec3 u_ambSkyPointFactors;
varying vec3 v_normal;
varying vec3 v_world;
varying vec3 v_toLight;
varying vec3 v_uv0;
varying vec3 v_uv1;
varying vec3 v_uv2;

float detail(vec4 t) { return mix(1.0, dot(t.rgb, vec3(0.3, 0.59, 0.11)) * 1.6, 0.35); }

void main() {
    vec3 grass = vec3(0.30, 0.45, 0.18) * detail(texture2D(u_samplerGrass, v_uv0.xy));
    vec3 rock = vec3(0.45, 0.42, 0.38) * detail(texture2D(u_samplerRock, v_uv1.xy));
    vec3 snow = vec3(0.92, 0.94, 0.98) * detail(texture2D(u_samplerSnow, v_uv2.xy));
    vec3 albedo = grass * v_uv0.z + rock * v_uv1.z + snow * v_uv2.z;
    vec3 n = normalize(v_normal);
    float diffuse = max(dot(n, normalize(v_toLight)), 0.0);
    float sky = 0.5 + 0.5 * n.z;
    vec3 light = u_color.rgb * (1.0 + u_ambSkyPointFactors.x) +
                 u_skyLightCol * sky * (0.5 + u_ambSkyPointFactors.y) +
                 u_lightCol * diffuse * (0.6 + u_ambSkyPointFactors.z);
    gl_FragColor = vec4(albedo * light * 1.4 + u_gridFade * 0.5, 1.0);
}
