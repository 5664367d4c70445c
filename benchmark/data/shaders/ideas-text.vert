attribute vec2 vertex;

uniform mat4 modelview;
uniform mat4 projection;

void main(void)
{
    gl_Position = projection * modelview * vec4(vertex, 0.0, 1.0);
}
