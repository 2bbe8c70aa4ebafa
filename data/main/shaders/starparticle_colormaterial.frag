#version 330 core
// The colour and material channels of a star; stars have no normal and no
// position of their own, so those channels get zero.
uniform sampler2D u_sampler;
uniform vec3 u_color;
uniform vec4 u_material;
layout(location = 0) out vec4 mrt_color;
layout(location = 1) out vec4 mrt_normal;
layout(location = 2) out vec4 mrt_position;
layout(location = 3) out vec4 mrt_material;

void main() {
    vec4 sprite = texture(u_sampler, gl_PointCoord);
    mrt_color = vec4(u_color * sprite.rgb, sprite.a);
    mrt_normal = vec4(0.0);
    mrt_position = vec4(0.0);
    mrt_material = vec4(u_material.rgb, u_material.a * sprite.a);
}
