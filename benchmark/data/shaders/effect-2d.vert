attribute vec3 position;

varying vec2 TextureCoord;

void main(void)
{
    // The quad spans clip space; the texture covers it once.
    TextureCoord = position.xy * 0.5 + 0.5;
    gl_Position = vec4(position, 1.0);
}
