// One channel of the G-buffer, chosen by u_renderChannel: 0 colours as
// they are, 1 normals mapped from -1..1 to 0..1, 2 positions squeezed
// into 0..1 around the origin, 3 material as it is, 4 depth (raised to a
// power so that the far end of the range shows grades). Alpha is u_fade.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_samplerChannels[5];
uniform int u_renderChannel;
uniform float u_fade;
varying vec2 v_texCoord;

void main(void)
{
    vec3 c = vec3(0.0);
    if (u_renderChannel == 0) {
        c = texture2D(u_samplerChannels[0], v_texCoord).rgb;
    } else if (u_renderChannel == 1) {
        vec3 n = texture2D(u_samplerChannels[1], v_texCoord).xyz;
        c = n * 0.5 + 0.5;
    } else if (u_renderChannel == 2) {
        vec3 p = texture2D(u_samplerChannels[2], v_texCoord).xyz;
        c = 0.5 + 0.5 * p / (abs(p) + 10.0);
    } else if (u_renderChannel == 3) {
        c = texture2D(u_samplerChannels[3], v_texCoord).rgb;
    } else {
        float d = texture2D(u_samplerChannels[4], v_texCoord).r;
        c = vec3(pow(d, 16.0));
    }
    gl_FragColor = vec4(c, u_fade);
}
