uniform sampler2D tDiffuse;
uniform float opacity;

varying vec2 TextureCoord;

void main(void)
{
    vec4 texel = texture2D(tDiffuse, TextureCoord);
    gl_FragColor = vec4(texel.rgb, texel.a * opacity);
}
