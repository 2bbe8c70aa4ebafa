// The ocean: The material channel: specular strength and shininess.
#ifdef GL_ES
precision mediump float;
#endif
uniform samplerCube u_samplerSky;
uniform vec4 u_oceanColor;
uniform vec3 u_oceanSpecColor;
uniform vec3 u_oceanReflColor;
uniform vec3 u_lightPos;
uniform vec3 u_realEyePos;
uniform vec3 u_sunAmbDiffSpec;
uniform vec2 u_xfade;
varying vec3 v_position;
varying vec3 v_normal;
varying float v_height;

// Deep blue, brighter at grazing angles where it mirrors the sky.
vec3 oceanColour(vec3 n)
{
    vec3 l = normalize(u_lightPos - v_position);
    vec3 e = normalize(u_realEyePos - v_position);
    vec3 fill = normalize(e + vec3(0.0, 0.6, 0.0));
    float diffuse = max(dot(n, l), 0.0) * 0.5 + max(dot(n, fill), 0.0);
    float fresnel = pow(1.0 - max(dot(n, e), 0.0), 3.0);
    vec3 sky = textureCube(u_samplerSky, reflect(-e, n)).rgb;
    float highlight = pow(max(dot(reflect(-l, n), e), 0.0), 40.0) + pow(max(dot(reflect(-fill, n), e), 0.0), 60.0);
    vec3 c = u_oceanColor.rgb * (u_sunAmbDiffSpec.x + u_sunAmbDiffSpec.y * diffuse);
    return c + (sky * 0.6 + u_oceanReflColor) * fresnel + u_oceanSpecColor * highlight * 4.0;
}

float solidShown()
{
    return smoothstep(u_xfade.x, u_xfade.y, v_position.x);
}

void main(void)
{
    vec3 n = normalize(v_normal);
    gl_FragColor = vec4(0.8, 0.9, 0.0, 1.0);
}
