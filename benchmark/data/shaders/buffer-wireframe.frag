varying vec3 EdgeDistance;

const vec4 WireColor = vec4(0.203922, 0.6, 0.843137, 1.0);
const vec4 FillColor = vec4(0.05, 0.1, 0.15, 1.0);

void main(void)
{
    float d = min(EdgeDistance.x, min(EdgeDistance.y, EdgeDistance.z));
    // Full wire colour up to 1.75 px from an edge, then a short fade.
    float fill = smoothstep(1.75, 2.5, d);
    gl_FragColor = mix(WireColor, FillColor, fill);
}
