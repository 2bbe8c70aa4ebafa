// Screen quads of interface images: the texture turned and scaled by
// u_texMatrix about the centre (u_texTranslate, u_texPreTranslate), the fx
// coordinates turned by u_fxTransform, the corners snapped to whole pixels
// of the viewport, and the position in clip space handed on for clipping.
attribute vec3 a_vertex;
attribute vec2 a_texCoord;
attribute vec2 a_fxCoord;
uniform mat4 u_transform;
uniform mat2 u_texMatrix;
uniform vec2 u_texPreTranslate;
uniform vec2 u_texTranslate;
uniform mat2 u_fxTransform;
uniform vec2 u_viewportSize;
varying vec2 v_texCoord;
varying vec2 v_fxCoord;
varying vec2 v_clipPos;

void main(void)
{
    v_texCoord = u_texMatrix * (a_texCoord + u_texTranslate) + u_texPreTranslate;
    v_fxCoord = u_fxTransform * a_fxCoord;
    vec4 position = u_transform * vec4(a_vertex, 1.0);
    if (u_viewportSize.x > 0.0 && u_viewportSize.y > 0.0) {
        vec2 pixel = floor((position.xy / position.w * 0.5 + 0.5) * u_viewportSize + 0.5);
        position.xy = (pixel / u_viewportSize * 2.0 - 1.0) * position.w;
    }
    v_clipPos = position.xy / position.w;
    gl_Position = position;
}
