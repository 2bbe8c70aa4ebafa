#version 330 core
// The glowing square as it shows unlit: colour and material only, no
// position, so the compositor shows the colour as it is.
uniform sampler2D u_sampler;
uniform vec4 u_color;
uniform vec4 u_material;
uniform float u_texRatio;
in vec2 v_texCoord;
layout(location = 0) out vec4 mrt_color;
layout(location = 1) out vec4 mrt_normal;
layout(location = 2) out vec4 mrt_position;
layout(location = 3) out vec4 mrt_material;

void main()
{
    vec4 grid = texture(u_sampler, v_texCoord);
    mrt_color = vec4(u_color.rgb * mix(vec3(1.0), grid.rgb, u_texRatio), 1.0);
    mrt_normal = vec4(0.0);
    mrt_position = vec4(0.0);
    mrt_material = u_material;
}
