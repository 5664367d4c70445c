uniform sampler2D MaterialTexture0;

varying vec4 Color;
varying vec2 TextureCoord;

void main(void)
{
    gl_FragColor = texture2D(MaterialTexture0, TextureCoord) * Color;
}
