// The glare pass's obstruction: black, so the body hides the light behind it.
void main() {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
