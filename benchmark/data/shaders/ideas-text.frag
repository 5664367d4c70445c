uniform float currentTime;

void main(void)
{
    // Ink that slowly appears over the first seconds of the cycle.
    float ink = clamp(currentTime * 0.25, 0.2, 1.0);
    gl_FragColor = vec4(mix(vec3(0.9), vec3(0.1, 0.1, 0.35), ink), 1.0);
}
