attribute vec3 vertex;
attribute vec3 normal;

uniform mat4 modelview;
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform vec4 light0Position;

varying vec3 color;

void main(void)
{
    vec3 n = normalize(normalMatrix * normal);
    vec3 l = normalize(light0Position.xyz);
    float diffuse = max(dot(n, l), 0.0);
    vec3 base = vec3(0.5, 0.4, 0.7);
    color = base * (0.25 + 0.75 * diffuse);
    gl_Position = projection * modelview * vec4(vertex, 1.0);
}
