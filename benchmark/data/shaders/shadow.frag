uniform sampler2D ShadowMap;

varying vec4 ShadowCoord;
varying vec4 Color;

void main(void)
{
    vec3 coord = ShadowCoord.xyz / ShadowCoord.w;
    float occluder = texture2D(ShadowMap, coord.xy).x;
    float light = occluder + 0.005 < coord.z ? 0.4 : 1.0;
    gl_FragColor = vec4(Color.rgb * light, 1.0);
}
