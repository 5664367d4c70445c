varying vec3 Normal;
varying vec3 EyeVector;

void main(void)
{
    // Toon shading: a few flat bands of the diffuse term and a dark rim.
    const vec3 CelLightDirection = vec3(0.57735, 0.57735, 0.57735);
    const vec3 CelColor = vec3(0.1, 0.4, 0.9);

    vec3 N = normalize(Normal);
    float diffuse = max(dot(N, CelLightDirection), 0.0);
    float band = 0.25;
    if (diffuse > 0.85)
        band = 1.0;
    else if (diffuse > 0.5)
        band = 0.7;
    else if (diffuse > 0.2)
        band = 0.45;
    float rim = dot(N, normalize(EyeVector));
    vec3 color = rim < 0.2 ? vec3(0.0) : CelColor * band;
    gl_FragColor = vec4(color, 1.0);
}
