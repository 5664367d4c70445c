uniform vec3 lightPosition;
uniform vec3 logoDirection;

varying vec3 worldPosition;

void main(void)
{
    // A spot from the lamp, aimed at the logo, on a dark wooden top.
    vec3 toSurface = normalize(worldPosition - lightPosition);
    float spot = max(dot(toSurface, -logoDirection), 0.0);
    spot = pow(spot, 8.0);
    float diffuse = max(normalize(lightPosition - worldPosition).y, 0.0);
    vec3 wood = vec3(0.45, 0.30, 0.18);
    float grain = 0.9 + 0.1 * sin(worldPosition.x * 20.0);
    gl_FragColor = vec4(wood * grain * (0.25 + 0.75 * diffuse * spot), 1.0);
}
