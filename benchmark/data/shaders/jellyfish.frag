uniform sampler2D uSampler;
uniform sampler2D uSampler1;

varying vec2 vTextureCoord;
varying vec4 vWorld;
varying vec3 vDiffuse;
varying vec3 vAmbient;
varying vec3 vFresnel;

void main(void)
{
    vec4 base = texture2D(uSampler, vTextureCoord);
    // Caustics are projected from above, in world space.
    vec4 caustics = texture2D(uSampler1, vWorld.xz * 0.05);
    vec3 color = base.rgb * (vAmbient + vDiffuse) + caustics.rgb * vDiffuse * 0.8 + vFresnel;
    gl_FragColor = vec4(color, clamp(0.35 + length(vFresnel) * 0.5 + base.a * 0.2, 0.0, 0.85));
}
