#version 330 core
// Every deferred channel of the oak at once; see oak_channel.frag.
uniform sampler2D u_colorSampler;
uniform sampler2D u_colorFxSampler;
uniform mat4 u_model;
uniform vec3 u_param3f;
uniform vec4 u_fxColor;
uniform float u_fxBlend;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_texCoord;
layout(location = 0) out vec4 mrt_color;
layout(location = 1) out vec4 mrt_normal;
layout(location = 2) out vec4 mrt_position;
layout(location = 3) out vec4 mrt_material;

void main()
{
    float rise = length(u_param3f);
    if (rise > 0.0 && dot(v_world - u_model[3].xyz, u_param3f / rise) > rise + 0.05) discard;
    vec3 bark = texture(u_colorSampler, v_texCoord).rgb;
    float grid = texture(u_colorFxSampler, v_world.xy * 2.0 + v_world.z).a;
    mrt_color = vec4(mix(bark, u_fxColor.rgb, u_fxBlend * grid * 2.0), 1.0);
    mrt_normal = vec4(normalize(v_normal), 1.0);
    mrt_position = vec4(v_world, 1.0);
    mrt_material = vec4(0.1, 0.1, 0.0, 1.0);
}
