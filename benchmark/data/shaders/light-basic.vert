attribute vec3 position;
attribute vec3 normal;
attribute vec2 texcoord;

uniform mat4 ModelViewProjectionMatrix;
uniform mat4 NormalMatrix;

varying vec4 Color;
varying vec2 TextureCoord;

void main(void)
{
    // Diffuse light from a directional source, computed per vertex.
    vec3 N = normalize(vec3(NormalMatrix * vec4(normal, 0.0)));
    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = max(dot(N, L), 0.0);

    Color = vec4(diffuse * MaterialDiffuse.rgb, MaterialDiffuse.a);
    TextureCoord = texcoord;
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
