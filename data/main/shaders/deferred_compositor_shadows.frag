// Lights the G-buffer: the sun at u_sunPos with ambient, diffuse and
// specular factors u_sunAmbDiffSpec, up to 32 simple point lights and up to
// 8 shadow-casting point lights, shadowed through their cube depth maps, each fading out quadratically towards its
// reach (4 x its strength, so that an orb of strength 0.75 lights the ground
// around it). The sun, like the forward-drawn planet's, is helped by a fill
// light from above the viewer's shoulder, so that the side facing the viewer
// is lit wherever the sun stands. Channels: colours (albedo), normals,
// positions (w 0 where nothing was drawn: the colour shows as it is),
// material (r specular strength, g shininess / 128, b self-illumination). Alpha is u_fade.
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D u_samplerColor;
uniform sampler2D u_samplerNormals;
uniform sampler2D u_samplerPositions;
uniform sampler2D u_samplerMaterial;
uniform vec3 u_sunPos;
uniform vec3 u_sunAmbDiffSpec;
uniform vec3 u_eyePos;
uniform int u_simplePointLightCnt;
uniform vec3 u_simplePointLightPos[32];
uniform vec3 u_simplePointLightCol[32];
uniform float u_simplePointLightRad[32];
uniform int u_shadowPointLightCnt;
uniform vec3 u_shadowPointLightPos[8];
uniform vec3 u_shadowPointLightCol[8];
uniform float u_shadowPointLightRad[8];
uniform samplerCube u_shadowPointLightShadowSamplers[8];
uniform vec2 u_nearFar;
uniform float u_fade;
varying vec2 v_texCoord;

// Diffuse and specular light of one point light of colour col and the
// given strength; material.r is the specular strength, material.g the
// shininess over 128.
vec3 pointLight(vec3 pos, vec3 n, vec3 toEye, vec4 material, vec3 lightPos, vec3 col, float strength)
{
    float rad = 4.0 * strength;
    vec3 toLight = lightPos - pos;
    float dist = length(toLight);
    if (dist >= rad || dist <= 0.0) return vec3(0.0);
    vec3 l = toLight / dist;
    float falloff = 1.0 - dist / rad;
    float diffuse = max(dot(n, l), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0) specular = material.r * pow(max(dot(n, normalize(l + toEye)), 0.0), 1.0 + material.g * 128.0);
    return col * (diffuse + specular) * falloff * falloff;
}

// The depth a face of a cube shadow map stores for a point at offset d from
// its centre: the perspective depth (near and far from u_nearFar) of the
// distance along the face's axis.
float faceDepth(vec3 d)
{
    vec3 a = abs(d);
    float axis = max(a.x, max(a.y, a.z));
    float n = u_nearFar.x;
    float f = u_nearFar.y;
    float ndc = (f + n) / (f - n) - 2.0 * f * n / ((f - n) * axis);
    return ndc * 0.5 + 0.5;
}

// The stored depth of shadow map i in direction d (sampler arrays take
// constant indices only).
float storedDepth(int i, vec3 d)
{
    if (i == 0) return textureCube(u_shadowPointLightShadowSamplers[0], d).r;
    if (i == 1) return textureCube(u_shadowPointLightShadowSamplers[1], d).r;
    if (i == 2) return textureCube(u_shadowPointLightShadowSamplers[2], d).r;
    if (i == 3) return textureCube(u_shadowPointLightShadowSamplers[3], d).r;
    if (i == 4) return textureCube(u_shadowPointLightShadowSamplers[4], d).r;
    if (i == 5) return textureCube(u_shadowPointLightShadowSamplers[5], d).r;
    if (i == 6) return textureCube(u_shadowPointLightShadowSamplers[6], d).r;
    return textureCube(u_shadowPointLightShadowSamplers[7], d).r;
}

// 1 where shadow-casting light i sees the point, 0 where a caster is in
// between.
float lightVisibility(int i, vec3 pos, vec3 n)
{
    vec3 d = pos + n * 0.02 - u_shadowPointLightPos[i];
    return faceDepth(d) - 0.0002 <= storedDepth(i, d) ? 1.0 : 0.0;
}

void main(void)
{
    vec4 albedo = texture2D(u_samplerColor, v_texCoord);
    vec4 position = texture2D(u_samplerPositions, v_texCoord);
    if (position.a <= 0.0) {
        gl_FragColor = vec4(albedo.rgb, u_fade);
        return;
    }
    vec4 normal = texture2D(u_samplerNormals, v_texCoord);
    vec4 material = texture2D(u_samplerMaterial, v_texCoord);
    vec3 pos = position.xyz;
    vec3 n = normalize(normal.xyz);
    vec3 toEye = normalize(u_eyePos - pos);
    vec3 toSun = normalize(u_sunPos - pos);
    vec3 fill = normalize(toEye + vec3(0.0, 0.6, 0.0));
    float diffuse = max(dot(n, toSun), 0.0) * 0.5 + max(dot(n, fill), 0.0);
    float sun = u_sunAmbDiffSpec.x + u_sunAmbDiffSpec.y * diffuse;
    vec3 light = vec3(sun);
    light += vec3(u_sunAmbDiffSpec.z * material.r * pow(max(dot(n, normalize(toSun + toEye)), 0.0), 1.0 + material.g * 128.0));
    for (int i = 0; i < 32; ++i) {
        if (i >= u_simplePointLightCnt) break;
        light += pointLight(pos, n, toEye, material, u_simplePointLightPos[i], u_simplePointLightCol[i], u_simplePointLightRad[i]);
    }
    for (int i = 0; i < 8; ++i) {
        if (i >= u_shadowPointLightCnt) break;
        light += lightVisibility(i, pos, n) * pointLight(pos, n, toEye, material, u_shadowPointLightPos[i], u_shadowPointLightCol[i], u_shadowPointLightRad[i]);
    }
    gl_FragColor = vec4(albedo.rgb * light + albedo.rgb * material.b, u_fade);
}
