uniform int FragmentLoops;

varying float Dummy;

void main(void)
{
    // Dummy is below 1, so its share stays invisible, yet the steps cannot
    // be folded into a constant.
    float d = 0.554902 + Dummy * 1.0e-6;

$MAIN$

    gl_FragColor = vec4(vec3(d), 1.0);
}
