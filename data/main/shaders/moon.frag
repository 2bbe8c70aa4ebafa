// The moon's texture lit by the sky colour and the main light.
uniform sampler2D u_sampler;
uniform vec3 u_lightCol;
uniform vec3 u_skyLightCol;
varying vec2 v_texCoord;
varying float v_diffuse;

void main() {
    vec4 t = texture2D(u_sampler, v_texCoord);
    gl_FragColor = vec4(t.rgb * (u_skyLightCol + u_lightCol * v_diffuse), t.a);
}
