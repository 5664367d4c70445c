uniform vec3 lightPosition;
uniform vec3 logoDirection;
uniform float currentTime;

varying vec3 worldPosition;

void main(void)
{
    vec3 toSurface = normalize(worldPosition - lightPosition);
    float spot = pow(max(dot(toSurface, -logoDirection), 0.0), 8.0);
    float diffuse = max(normalize(lightPosition - worldPosition).y, 0.0);
    // The paper fades out towards the end of the cycle.
    float fade = 1.0 - clamp((currentTime - 10.0) * 0.5, 0.0, 1.0);
    vec3 paper = vec3(0.95, 0.93, 0.85);
    gl_FragColor = vec4(paper * (0.3 + 0.7 * diffuse * spot) * (0.5 + 0.5 * fade), 1.0);
}
