uniform sampler2D MaterialTexture0;

varying vec4 Color;
varying vec2 TextureCoord;

// Bilinear filtering of a texture set up with nearest sampling.
vec4 texture_bilinear(sampler2D sampler, vec2 coord)
{
    vec2 texel = coord * TextureSize - 0.5;
    vec2 weight = fract(texel);
    vec2 origin = (floor(texel) + 0.5) / TextureSize;
    vec2 one = 1.0 / TextureSize;
    vec4 s00 = texture2D(sampler, origin);
    vec4 s10 = texture2D(sampler, origin + vec2(one.x, 0.0));
    vec4 s01 = texture2D(sampler, origin + vec2(0.0, one.y));
    vec4 s11 = texture2D(sampler, origin + one);
    return mix(mix(s00, s10, weight.x), mix(s01, s11, weight.x), weight.y);
}

void main(void)
{
    gl_FragColor = texture_bilinear(MaterialTexture0, TextureCoord) * Color;
}
