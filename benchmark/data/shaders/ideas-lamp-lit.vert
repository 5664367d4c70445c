attribute vec3 vertex;
attribute vec3 normal;

uniform mat4 modelview;
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform vec4 light0Position;
uniform vec4 light1Position;
uniform vec4 light2Position;

varying vec3 color;

void main(void)
{
    vec3 n = normalize(normalMatrix * normal);
    float d0 = max(dot(n, normalize(light0Position.xyz)), 0.0);
    float d1 = max(dot(n, normalize(light1Position.xyz)), 0.0);
    float d2 = max(dot(n, normalize(light2Position.xyz)), 0.0);
    vec3 shade = vec3(0.7, 0.1, 0.1);
    color = shade * (0.2 + 0.6 * d0 + 0.3 * d1 + 0.2 * d2);
    gl_Position = projection * modelview * vec4(vertex, 1.0);
}
