// Text cut to a box: the quad_image vertex stage hands on the clip-space
// position; fragments outside the u_screenClip margins (left, right, top,
// bottom, in clip units from the screen's edges) are dropped. The colour
// comes from u_color, the coverage from the texture's alpha.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform vec4 u_color;
uniform vec4 u_screenClip;
varying vec2 v_texCoord;
varying vec2 v_clipPos;

void main(void)
{
    if (v_clipPos.x + 1.0 < u_screenClip.x || 1.0 - v_clipPos.x < u_screenClip.y ||
        1.0 - v_clipPos.y < u_screenClip.z || v_clipPos.y + 1.0 < u_screenClip.w)
        discard;
    gl_FragColor = vec4(u_color.rgb, u_color.a * texture2D(u_sampler, v_texCoord).a);
}
