attribute vec3 position;
attribute vec3 normal;

uniform mat4 ModelViewProjectionMatrix;
uniform mat4 ModelViewMatrix;
uniform mat4 NormalMatrix;
uniform mat4 LightMatrix;

varying vec3 vertex_normal;
varying vec4 vertex_position;
varying vec4 MapCoord;

void main(void)
{
    vec4 current_position = vec4(position, 1.0);
    vertex_normal = normalize(vec3(NormalMatrix * vec4(normal, 0.0)));
    vertex_position = ModelViewMatrix * current_position;
    MapCoord = LightMatrix * current_position;
    gl_Position = ModelViewProjectionMatrix * current_position;
}
