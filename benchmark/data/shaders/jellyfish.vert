attribute vec3 aVertexPosition;
attribute vec3 aVertexNormal;
attribute vec3 aVertexColor;
attribute vec3 aTextureCoord;

uniform mat4 uWorld;
uniform mat4 uWorldViewProj;
uniform mat4 uWorldInvTranspose;
uniform vec3 uLightPos;
uniform float uLightRadius;
uniform vec4 uLightCol;
uniform vec4 uAmbientCol;
uniform vec4 uFresnelCol;
uniform float uFresnelPower;
uniform float uCurrentTime;

varying vec2 vTextureCoord;
varying vec4 vWorld;
varying vec3 vDiffuse;
varying vec3 vAmbient;
varying vec3 vFresnel;

void main(void)
{
    // The bell pulses and the tentacles (vertex colour red) trail behind.
    vec3 pos = aVertexPosition;
    float pulse = sin(uCurrentTime * 2.0 - pos.y * 0.8) * 0.06;
    pos.xz *= 1.0 + pulse * (1.0 - aVertexColor.r);
    pos.x += sin(uCurrentTime * 1.5 + pos.y * 1.2) * 0.15 * aVertexColor.r;
    pos.z += cos(uCurrentTime * 1.3 + pos.y) * 0.15 * aVertexColor.r;

    vec4 world = uWorld * vec4(pos, 1.0);
    vec3 normal = normalize(vec3(uWorldInvTranspose * vec4(aVertexNormal, 0.0)));
    vec3 toLight = uLightPos - world.xyz;
    float atten = clamp(1.0 - length(toLight) / uLightRadius, 0.0, 1.0);
    float diffuse = max(dot(normal, normalize(toLight)), 0.0) * atten;
    float facing = abs(dot(normal, normalize(-world.xyz)));

    vDiffuse = uLightCol.rgb * diffuse;
    vAmbient = uAmbientCol.rgb * 0.4;
    vFresnel = uFresnelCol.rgb * pow(1.0 - facing, uFresnelPower);
    vTextureCoord = aTextureCoord.xy;
    vWorld = world;
    gl_Position = uWorldViewProj * vec4(pos, 1.0);
}
