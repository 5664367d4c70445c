varying vec3 Normal;

void main(void)
{
    // Blinn-Phong with the light and the viewer at infinity.
    const vec3 AmbientTerm = vec3(0.102, 0.102, 0.102);
    const vec3 DiffuseTerm = vec3(0.0, 0.0, 0.8);
    const vec3 SpecularTerm = vec3(0.8, 0.8, 0.8);
    const float Shininess = 100.0;

    vec3 N = normalize(Normal);
    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = max(dot(N, L), 0.0);
    float specular = pow(max(dot(N, normalize(LightSourceHalfVector)), 0.0), Shininess);

    gl_FragColor = vec4(AmbientTerm + diffuse * DiffuseTerm + specular * SpecularTerm, 1.0);
}
