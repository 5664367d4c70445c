uniform sampler2D NormalMap;

varying vec2 TextureCoord;
varying vec3 Normal;
varying vec3 Tangent;

vec4 light(vec3 N)
{
    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = max(dot(N, L), 0.0);
    float specular = pow(max(dot(N, LightSourceHalfVector), 0.0), 32.0);
    return vec4(vec3(0.1 + 0.7 * diffuse + 0.2 * specular), 1.0);
}

void main(void)
{
    vec3 N = normalize(Normal);
    vec3 T = normalize(Tangent - dot(Tangent, N) * N);
    vec3 B = cross(N, T);
    // The map holds tangent-space normals.
    vec3 n = texture2D(NormalMap, TextureCoord).rgb * 2.0 - 1.0;
    gl_FragColor = light(normalize(mat3(T, B, N) * n));
}
