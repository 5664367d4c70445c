varying vec3 Normal;
varying vec3 EyeVector;

// One directional light: ambient, diffuse and specular terms of the
// material and a faint glow of its own.
vec4 compute_color(vec4 light_position, vec4 light_color)
{
    const vec4 AmbientTerm = vec4(0.523, 0.523, 0.523, 1.0);
    const vec4 GlowTerm = vec4(0.0245, 0.0245, 0.0245, 0.0);
    const vec4 SpecularTerm = vec4(1.0, 1.0, 1.0, 1.0);
    const float Shininess = 80.0;

    vec3 N = normalize(Normal);
    vec3 L = normalize(light_position.xyz);
    vec3 E = normalize(EyeVector);
    vec3 R = reflect(-L, N);
    float diffuse = max(dot(N, L), 0.0);
    float specular = pow(max(dot(R, E), 0.0), Shininess);

    return light_color * (MaterialDiffuse * (AmbientTerm + diffuse) + GlowTerm + SpecularTerm * specular);
}

void main(void)
{
$DO_LIGHTS$
}
