// The forest's particle burst: sparks leave a trunk and rise, slowing, and
// turn from the start to the stop colour as they age. Particles not yet
// born or older than the maximum age are put outside the clip volume.
//
// Each spark fades with its own depth from the eye, not with the eye's
// distance from the origin that "u_fade" carries (that fade is gone 10 units
// out, and the forest's camera circles 30 units out): the near sparks show
// whole, the far ones, which crowd into fewer pixels, fade away between 10
// and 90 units.
attribute float a_startTime;
attribute vec3 a_velocity;
attribute vec3 a_startPos;
uniform mat4 u_viewProj;
uniform float u_time;
uniform vec3 u_startColor;
uniform vec3 u_stopColor;
uniform float u_invMaxAge;
uniform float u_pointSize;
varying vec3 v_color;

void main(void)
{
    float age = u_time - a_startTime;
    float t = age * u_invMaxAge;
    vec3 position = a_startPos + a_velocity * age + vec3(0.0, 0.0, 0.6) * age * (1.0 - 0.5 * t);
    v_color = mix(u_startColor, u_stopColor, clamp(t, 0.0, 1.0));
    if (t < 0.0 || t > 1.0) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    } else {
        gl_Position = u_viewProj * vec4(position, 1.0);
        v_color *= 1.0 - smoothstep(10.0, 90.0, gl_Position.w);
    }
    gl_PointSize = u_pointSize;
}
