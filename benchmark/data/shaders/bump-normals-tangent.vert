attribute vec3 position;
attribute vec3 normal;
attribute vec2 texcoord;
attribute vec3 tangent;

uniform mat4 ModelViewProjectionMatrix;
uniform mat4 NormalMatrix;

varying vec2 TextureCoord;
varying vec3 Normal;
varying vec3 Tangent;

void main(void)
{
    Normal = normalize(vec3(NormalMatrix * vec4(normal, 0.0)));
    Tangent = normalize(vec3(NormalMatrix * vec4(tangent, 0.0)));
    TextureCoord = texcoord;
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
