uniform vec4 logoColor;

void main(void)
{
    gl_FragColor = logoColor;
}
