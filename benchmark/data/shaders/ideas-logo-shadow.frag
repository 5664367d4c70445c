void main(void)
{
    gl_FragColor = vec4(0.05, 0.04, 0.03, 1.0);
}
