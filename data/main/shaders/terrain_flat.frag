// The level's glowing colour (u_gridFade) lit by the ambient colour, the
// sky from above and the main light; u_ambSkyPointFactors weighs the three.
uniform vec4 u_color;
uniform vec3 u_gridFade;
uniform vec3 u_skyLightCol;
uniform vec3 u_lightCol;
uniform vec3 u_ambSkyPointFactors;
varying vec3 v_normal;
varying vec3 v_toLight;
varying vec2 v_grid;

void main() {
    vec3 n = normalize(v_normal);
    float diffuse = max(dot(n, normalize(v_toLight)), 0.0);
    float sky = 0.5 + 0.5 * n.z;
    vec3 light = u_color.rgb * (1.0 + u_ambSkyPointFactors.x) +
                 u_skyLightCol * sky * (0.5 + u_ambSkyPointFactors.y) +
                 u_lightCol * diffuse * (0.6 + u_ambSkyPointFactors.z);
    gl_FragColor = vec4(u_gridFade * light * 1.6, 1.0);
}
