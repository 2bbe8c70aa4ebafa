void main() {
    gl_FragColor = undefinedName;
}
