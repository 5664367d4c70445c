attribute vec3 vertex;

uniform mat4 modelview;
uniform mat4 projection;

varying vec2 gridCoord;

void main(void)
{
    gridCoord = vertex.xz;
    gl_Position = projection * modelview * vec4(vertex, 1.0);
}
