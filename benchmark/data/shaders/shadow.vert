attribute vec2 position;

uniform mat4 ModelViewProjectionMatrix;
uniform mat4 LightMatrix;

varying vec4 ShadowCoord;
varying vec4 Color;

void main(void)
{
    // The ground lies under the model, in the model's space.
    vec4 ground = vec4(position.x * 2.0, -0.5, position.y * 2.0, 1.0);
    ShadowCoord = LightMatrix * ground;
    Color = MaterialDiffuse;
    gl_Position = ModelViewProjectionMatrix * vec4(position, 0.0, 1.0);
}
