uniform sampler2D tDiffuse;

varying vec2 TextureCoord;

void main(void)
{
    vec4 texel = texture2D(tDiffuse, TextureCoord);
    float luminance = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(vec3(luminance), 1.0);
}
