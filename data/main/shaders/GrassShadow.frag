// Lit grass with the shadow cube: the cube holds, per direction from the
// main light, the distance of the nearest caster packed into RGBA8
// (LightDistanceToColor); a blade farther away than that is in shadow. The
// cube reaches 100 units; beyond, and while it is white, nothing is
// shadowed. Nearly transparent texels are discarded, as in Grass.frag.
uniform sampler2D u_sampler;
uniform samplerCube u_samplerShadowCube;
uniform vec3 u_lightPos;
uniform vec3 u_lightCol;
uniform vec3 u_skyLightCol;
uniform vec3 u_ambSkyPointFactors;
varying vec2 v_texcoord;
varying float v_tip;
varying vec3 v_world;

void main() {
    vec4 c = texture2D(u_sampler, v_texcoord);
    if (c.a < 0.1) discard;
    vec3 fromLight = v_world - u_lightPos;
    float distance = length(fromLight);
    float lit = 1.0;
    if (distance < 99.0) {
        float stored = dot(textureCube(u_samplerShadowCube, fromLight),
                           vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0)) * 100.0;
        // An empty unit (no shadow map) reads 0: no caster sits at the light.
        if (stored > 0.001 && distance > stored + 0.5) lit = 0.35;
    }
    float height = 0.6 + 0.2 * v_tip;
    vec3 light = u_skyLightCol * u_ambSkyPointFactors.y + vec3(u_ambSkyPointFactors.x) +
                 u_lightCol * lit * (0.55 + u_ambSkyPointFactors.z);
    gl_FragColor = vec4(c.rgb * light * height, c.a);
}
