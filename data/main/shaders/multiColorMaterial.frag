#version 330 core
// A self-lit body: u_color in the colour channel, u_material in the
// material channel, no position, so the compositor shows the colour as it
// is.
uniform vec4 u_color;
uniform vec4 u_material;
layout(location = 0) out vec4 mrt_color;
layout(location = 1) out vec4 mrt_normal;
layout(location = 2) out vec4 mrt_position;
layout(location = 3) out vec4 mrt_material;

void main()
{
    mrt_color = u_color;
    mrt_normal = vec4(0.0);
    mrt_position = vec4(0.0);
    mrt_material = u_material;
}
