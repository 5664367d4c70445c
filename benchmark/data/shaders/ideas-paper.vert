attribute vec3 vertex;

uniform mat4 modelview;
uniform mat4 projection;

varying vec3 worldPosition;

void main(void)
{
    // Just above the table top, so the paper wins the depth test.
    worldPosition = vertex;
    gl_Position = projection * modelview * vec4(vertex.x, vertex.y + 0.001, vertex.z, 1.0);
}
