attribute vec3 position;
attribute vec4 vtxcolor;
attribute vec2 texcoord;
attribute vec3 normal;

uniform mat4 ModelViewProjectionMatrix;
uniform mat4 NormalMatrix;

varying vec4 Color;
varying vec2 TextureCoord;

void main(void)
{
    // Both sides of a quad are lit alike.
    vec3 N = normalize(vec3(NormalMatrix * vec4(normal, 0.0)));
    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = abs(dot(N, L));
    Color = vec4(vtxcolor.rgb * (0.2 + 0.8 * diffuse), vtxcolor.a);
    TextureCoord = texcoord;
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
