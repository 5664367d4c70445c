uniform sampler2D HeightMap;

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
    // Normal from the height differences to the next texels.
    float h = texture2D(HeightMap, TextureCoord).r;
    float hx = texture2D(HeightMap, TextureCoord + vec2(TextureStepX, 0.0)).r;
    float hy = texture2D(HeightMap, TextureCoord + vec2(0.0, TextureStepY)).r;
    vec3 n = normalize(vec3((h - hx) * 8.6, (h - hy) * 8.6, 1.0));
    gl_FragColor = light(normalize(mat3(T, B, N) * n));
}
