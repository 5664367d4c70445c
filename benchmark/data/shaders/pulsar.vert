attribute vec3 position;
attribute vec4 vtxcolor;
attribute vec2 texcoord;

uniform mat4 ModelViewProjectionMatrix;

varying vec4 Color;
varying vec2 TextureCoord;

void main(void)
{
    Color = vtxcolor;
    TextureCoord = texcoord;
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
