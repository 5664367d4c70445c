uniform sampler2D NormalMap;
uniform mat4 NormalMatrix;

varying vec2 TextureCoord;

vec4 light(vec3 N)
{
    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = max(dot(N, L), 0.0);
    float specular = pow(max(dot(N, LightSourceHalfVector), 0.0), 32.0);
    return vec4(vec3(0.1 + 0.7 * diffuse + 0.2 * specular), 1.0);
}

void main(void)
{
    // The map holds model-space normals.
    vec3 n = texture2D(NormalMap, TextureCoord).rgb * 2.0 - 1.0;
    gl_FragColor = light(normalize(vec3(NormalMatrix * vec4(n, 0.0))));
}
