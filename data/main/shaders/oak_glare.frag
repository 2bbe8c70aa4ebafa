// The oak's glow: only the grid overlay shines, at strength u_fxBlend.
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D u_colorFxSampler;
uniform mat4 u_model;
uniform vec3 u_param3f;
uniform vec4 u_fxColor;
uniform float u_fxBlend;
varying vec3 v_world;

void main(void)
{
    float rise = length(u_param3f);
    if (rise > 0.0 && dot(v_world - u_model[3].xyz, u_param3f / rise) > rise + 0.05) discard;
    float grid = texture2D(u_colorFxSampler, v_world.xy * 2.0 + v_world.z).a;
    gl_FragColor = vec4(u_fxColor.rgb * u_fxBlend * grid, 1.0);
}
