// The tessellated planet surface: The colours channel of the deferred buffers.
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_grassSampler;
uniform sampler2D u_rockSampler;
uniform sampler2D u_snowSampler;
uniform vec2 u_grassToRockMix;
uniform vec2 u_rockToSnowMix;
uniform vec3 u_lightPos;
uniform vec3 u_eyePos;
uniform vec3 u_realEyePos;
uniform vec3 u_sunAmbDiffSpec;
uniform vec2 u_xfade;
varying vec3 v_position;
varying vec3 v_normal;
varying float v_height;

// Grass low and flat, rock high or steep, snow on the peaks.
vec3 surfaceColour(vec3 n)
{
    vec2 uv = v_position.xy * 0.061 + v_position.z * vec2(0.043, -0.037);
    vec3 grass = texture2D(u_grassSampler, uv).rgb;
    vec3 rock = texture2D(u_rockSampler, uv * 1.7).rgb;
    vec3 snow = texture2D(u_snowSampler, uv * 0.8).rgb;
    float steep = 1.0 - abs(dot(n, normalize(v_position)));
    float h = v_height + steep * 0.08;
    vec3 c = mix(grass, rock, smoothstep(u_grassToRockMix.x, u_grassToRockMix.y, h));
    return mix(c, snow, smoothstep(u_rockToSnowMix.x, u_rockToSnowMix.y, v_height));
}

// The sun from u_lightPos, or from above the viewer's shoulder when it
// sits below the planet; ambient, diffuse and specular weights in
// u_sunAmbDiffSpec.
vec3 lit(vec3 c, vec3 n, float shininess, vec3 specular)
{
    vec3 l = normalize(u_lightPos - v_position);
    vec3 e = normalize(u_realEyePos - v_position);
    vec3 fill = normalize(e + vec3(0.0, 0.6, 0.0));
    float diffuse = max(dot(n, l), 0.0) * 0.5 + max(dot(n, fill), 0.0);
    float highlight = pow(max(dot(reflect(-l, n), e), 0.0), shininess);
    return c * (u_sunAmbDiffSpec.x + u_sunAmbDiffSpec.y * diffuse) + specular * highlight * u_sunAmbDiffSpec.z;
}

// The solid planet shows where x lies past the cross-fade band.
float solidShown()
{
    return smoothstep(u_xfade.x, u_xfade.y, v_position.x);
}

void main(void)
{
    vec3 n = normalize(v_normal);
    gl_FragColor = vec4(surfaceColour(n), 1.0);
}
