#version 400 core
// The tessellated terrain's coarse grid: positions over [-1, 1]^2 at z = 0,
// handed on to the control stage unchanged.
in vec3 a_vertex;
out vec3 v_pos;

void main() { v_pos = a_vertex; }
