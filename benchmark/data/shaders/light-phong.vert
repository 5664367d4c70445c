attribute vec3 position;
attribute vec3 normal;

uniform mat4 ModelViewProjectionMatrix;
uniform mat4 NormalMatrix;
uniform mat4 ModelViewMatrix;

varying vec3 Normal;
varying vec3 EyeVector;

void main(void)
{
    Normal = normalize(vec3(NormalMatrix * vec4(normal, 0.0)));
    EyeVector = -vec3(ModelViewMatrix * vec4(position, 1.0));
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
