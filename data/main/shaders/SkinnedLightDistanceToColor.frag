// The distance to the map's centre over the far plane (100), packed into
// the four 8-bit channels: r holds the coarsest part, a the finest. The map
// is cleared to white, which unpacks beyond every stored distance. Every
// shadow program unpacks it with
//   dot(rgba, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0)) * 100.0
#ifdef GL_ES
precision highp float;
#endif
varying vec3 v_fromCentre;

void main() {
    float d = clamp(length(v_fromCentre) / 100.0, 0.0, 0.999999);
    vec4 enc = fract(d * vec4(1.0, 255.0, 65025.0, 16581375.0));
    enc -= enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = enc;
}
