// Interface images: cut to the u_screenClip margins (left, right, top,
// bottom, in clip units from the screen's edges), cross-faded towards the
// dynamic texture by u_fxValue with a falloff from the quad's centre, the
// pulse colour added, the alpha scaled by the opacities.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform sampler2D u_dynSampler;
uniform float u_opacity;
uniform vec4 u_screenClip;
uniform vec4 u_pulseColor;
uniform float u_fxValue;
varying vec2 v_texCoord;
varying vec2 v_fxCoord;
varying vec2 v_clipPos;

void main(void)
{
    if (v_clipPos.x + 1.0 < u_screenClip.x || 1.0 - v_clipPos.x < u_screenClip.y ||
        1.0 - v_clipPos.y < u_screenClip.z || v_clipPos.y + 1.0 < u_screenClip.w)
        discard;
    vec4 color = texture2D(u_sampler, v_texCoord);
    float fade = u_fxValue * clamp(1.0 - length(v_fxCoord), 0.0, 1.0);
    color.rgb = mix(color.rgb, texture2D(u_dynSampler, v_texCoord).rgb, fade);
    gl_FragColor = vec4(color.rgb + u_pulseColor.rgb * color.a, color.a * u_opacity);
}
