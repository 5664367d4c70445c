void main(void)
{
    // The glowing bulb side of the shade.
    gl_FragColor = vec4(1.0, 1.0, 0.8, 1.0);
}
