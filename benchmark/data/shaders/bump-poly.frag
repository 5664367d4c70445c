varying vec3 Normal;

vec4 light(vec3 N)
{
    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = max(dot(N, L), 0.0);
    float specular = pow(max(dot(N, LightSourceHalfVector), 0.0), 32.0);
    return vec4(vec3(0.1 + 0.7 * diffuse + 0.2 * specular), 1.0);
}

void main(void)
{
    gl_FragColor = light(normalize(Normal));
}
