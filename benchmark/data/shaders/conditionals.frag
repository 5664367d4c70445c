varying float Dummy;

void main(void)
{
    // step() is 0 on any screen, but keeps the steps from being folded
    float d = 0.627451 + step(1.0e9, gl_FragCoord.x);

$MAIN$

    gl_FragColor = vec4(vec3(d), 1.0);
}
