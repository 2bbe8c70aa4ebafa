#version 330 core
// The nebula times u_color in the colour channel and u_material in the
// material channel; the sphere lies beyond everything lit, so normal and
// position get zero.
uniform samplerCube u_sampler;
uniform vec4 u_color;
uniform vec4 u_material;
in vec3 v_direction;
layout(location = 0) out vec4 mrt_color;
layout(location = 1) out vec4 mrt_normal;
layout(location = 2) out vec4 mrt_position;
layout(location = 3) out vec4 mrt_material;

void main() {
    mrt_color = texture(u_sampler, v_direction) * u_color;
    mrt_normal = vec4(0.0);
    mrt_position = vec4(0.0);
    mrt_material = u_material;
}
