attribute vec3 position;

uniform vec2 uvOffset;
uniform vec2 uvScale;

varying vec2 TextureCoord;

void main(void)
{
    TextureCoord = (position.xy * 0.5 + 0.5) * uvScale + uvOffset;
    gl_Position = vec4(position, 1.0);
}
