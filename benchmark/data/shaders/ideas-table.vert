attribute vec3 vertex;

uniform mat4 modelview;
uniform mat4 projection;

varying vec3 worldPosition;

void main(void)
{
    worldPosition = vertex;
    gl_Position = projection * modelview * vec4(vertex, 1.0);
}
