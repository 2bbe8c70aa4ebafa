// Pieces of a traced frame: the texture rectangle picked as quad_tex does,
// and the fx coordinates (-1..1 over the piece) turned by u_fxTransform so
// that x runs along the pen's way through the piece.
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
attribute vec2 a_fxCoord;
uniform mat4 u_transform;
uniform vec4 u_texTransform;
uniform mat2 u_fxTransform;
varying vec2 v_texCoord;
varying float v_along;

void main(void)
{
    v_texCoord = u_texTransform.xy + a_texCoord * u_texTransform.zw;
    v_along = (u_fxTransform * a_fxCoord).x * 0.5 + 0.5;
    gl_Position = u_transform * vec4(a_vertex, 1.0);
}
