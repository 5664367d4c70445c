attribute vec3 position;

uniform mat4 ModelViewProjectionMatrix;

varying float Dummy;

float process(float d)
{
$PROCESS$
    return d;
}

void main(void)
{
    float d = fract(position.x);

$MAIN$

    Dummy = d;
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
