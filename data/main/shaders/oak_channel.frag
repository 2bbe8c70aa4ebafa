// One deferred channel of the oak (u_channel: 0 colours, 1 normals,
// 2 positions, 3 material). The tree shows only below the rising square
// (u_param3f, its offset from the foot); the colour carries the grid
// overlay in u_fxColor at strength u_fxBlend.
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D u_colorSampler;
uniform sampler2D u_colorFxSampler;
uniform mat4 u_model;
uniform vec3 u_param3f;
uniform vec4 u_fxColor;
uniform float u_fxBlend;
uniform int u_channel;
varying vec3 v_world;
varying vec3 v_normal;
varying vec2 v_texCoord;

void main(void)
{
    float rise = length(u_param3f);
    if (rise > 0.0 && dot(v_world - u_model[3].xyz, u_param3f / rise) > rise + 0.05) discard;
    if (u_channel == 1) {
        gl_FragColor = vec4(normalize(v_normal), 1.0);
    } else if (u_channel == 2) {
        gl_FragColor = vec4(v_world, 1.0);
    } else if (u_channel == 3) {
        gl_FragColor = vec4(0.1, 0.1, 0.0, 1.0);
    } else {
        vec3 bark = texture2D(u_colorSampler, v_texCoord).rgb;
        float grid = texture2D(u_colorFxSampler, v_world.xy * 2.0 + v_world.z).a;
        gl_FragColor = vec4(mix(bark, u_fxColor.rgb, u_fxBlend * grid * 2.0), 1.0);
    }
}
