attribute vec3 position;

uniform mat4 ModelViewProjectionMatrix;
uniform int VertexLoops;

varying float Dummy;

void main(void)
{
    float d = fract(position.x);

$MAIN$

    Dummy = d;
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
