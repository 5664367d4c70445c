varying vec2 gridCoord;

void main(void)
{
    // The underside is unlit; darker towards the edges.
    float edge = 1.0 - length(gridCoord) / 4.5;
    gl_FragColor = vec4(vec3(0.2, 0.13, 0.08) * (0.5 + 0.5 * edge), 1.0);
}
