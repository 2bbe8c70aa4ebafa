#version 400 core
// Flat-shaded tessellated terrain: one normal per generated triangle from
// the screen derivatives of the world position, lit like terrain_flat.
in vec3 e_world;
in vec3 e_normal;
in vec2 e_grid;
in float e_height;
out vec4 fragColor;
uniform vec4 u_color;
uniform vec3 u_gridFade;
uniform vec3 u_skyLightCol;
uniform vec3 u_lightCol;
uniform vec3 u_lightPos;
uniform vec3 u_ambSkyPointFactors;

void main() {
    vec3 n = normalize(cross(dFdx(e_world), dFdy(e_world)));
    if (n.z < 0.0) n = -n;
    float diffuse = max(dot(n, normalize(u_lightPos - e_world)), 0.0);
    float sky = 0.5 + 0.5 * n.z;
    vec3 light = u_color.rgb * (1.0 + u_ambSkyPointFactors.x) +
                 u_skyLightCol * sky * (0.5 + u_ambSkyPointFactors.y) +
                 u_lightCol * diffuse * (0.6 + u_ambSkyPointFactors.z);
    fragColor = vec4(u_gridFade * light * 1.6, 1.0);
}
