// Thin glowing lines along the coarse grid's edges (where a barycentric
// coordinate is 0) over a faint wire texture, in u_color; the grid shows
// where x lies before the cross-fade band. Drawn additively.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_samplerGrid;
uniform vec4 u_color;
uniform vec2 u_xfade;
varying vec2 v_texCoord;
varying vec3 v_position;

void main(void)
{
    float edge = min(min(v_texCoord.x, v_texCoord.y), 1.0 - v_texCoord.x - v_texCoord.y);
    // About a pixel wide at any distance.
    float line = 1.0 - smoothstep(0.0, 1.2 * fwidth(edge), edge);
    float wire = texture2D(u_samplerGrid, v_texCoord).a * 0.04;
    float shown = 1.0 - smoothstep(u_xfade.x, u_xfade.y, v_position.x);
    gl_FragColor = vec4(u_color.rgb * (1.5 * line + wire) * shown, 1.0);
}
