varying vec3 Normal;

void main(void)
{
    // The depth goes to the depth attachment; the colour keeps the normal.
    gl_FragColor = vec4(normalize(Normal) * 0.5 + 0.5, 1.0);
}
