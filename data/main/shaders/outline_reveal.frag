// A traced piece shows up to where the pen has passed: u_fxValue 1 hides
// it, 0 shows it whole, values between show the part behind the pen with a
// soft edge. Pieces that are not traced keep u_fxValue 0.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform float u_opacity;
uniform float u_fxValue;
varying vec2 v_texCoord;
varying float v_along;

void main(void)
{
    vec4 color = texture2D(u_sampler, v_texCoord);
    float pen = (1.0 - u_fxValue) * 1.1 - 0.05;
    float shown = 1.0 - smoothstep(pen - 0.05, pen + 0.05, v_along);
    gl_FragColor = vec4(color.rgb, color.a * u_opacity * shown);
}
