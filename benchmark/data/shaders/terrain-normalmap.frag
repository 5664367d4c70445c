uniform sampler2D heightMap;
uniform float height;
uniform vec2 resolution;

varying vec2 TextureCoord;

void main(void)
{
    // Central differences of the height map, packed into [0, 1].
    vec2 texel = vec2(1.0) / resolution;
    float left = texture2D(heightMap, TextureCoord - vec2(texel.x, 0.0)).x;
    float right = texture2D(heightMap, TextureCoord + vec2(texel.x, 0.0)).x;
    float down = texture2D(heightMap, TextureCoord - vec2(0.0, texel.y)).x;
    float up = texture2D(heightMap, TextureCoord + vec2(0.0, texel.y)).x;
    vec3 normal = normalize(vec3(left - right, down - up, 2.0 * height));
    gl_FragColor = vec4(normal * 0.5 + 0.5, 1.0);
}
