uniform mat4 viewMatrix;

uniform vec3 uAmbientColor;
uniform vec3 uDiffuseColor;
uniform vec3 uSpecularColor;
uniform float uShininess;
uniform float uOpacity;

uniform sampler2D tDiffuse1;
uniform sampler2D tDiffuse2;
uniform sampler2D tDetail;
uniform sampler2D tNormal;
uniform sampler2D tSpecular;
uniform sampler2D tDisplacement;

uniform float uNormalScale;
uniform vec2 uRepeatOverlay;
uniform vec2 uOffset;

uniform vec3 ambientLightColor;
uniform vec3 pointLightColor[1];
uniform vec3 pointLightPosition[1];
uniform float pointLightDistance[1];

uniform vec3 fogColor;
uniform float fogDensity;
uniform float fogNear;
uniform float fogFar;

varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vNormal;
varying vec2 vUv;
varying vec3 vViewPosition;

void main(void)
{
    vec2 uvOverlay = uRepeatOverlay * vUv + uOffset;

    // Terrain normal from the height map's normal map, detail on top.
    vec3 terrainNormal = texture2D(tNormal, vUv).xyz * 2.0 - 1.0;
    vec3 detailNormal = texture2D(tDetail, uvOverlay).xyz * 2.0 - 1.0;
    vec3 normalTex = normalize(vec3((terrainNormal.xy + 0.1 * detailNormal.xy) * uNormalScale, terrainNormal.z));
    mat3 tsb = mat3(normalize(vTangent), normalize(vBinormal), normalize(vNormal));
    vec3 finalNormal = normalize(tsb * normalTex);

    // Grass on the low ground, the second texture higher up.
    float height = texture2D(tDisplacement, vUv).x;
    vec3 diffuseTex = mix(texture2D(tDiffuse1, uvOverlay).rgb, texture2D(tDiffuse2, uvOverlay).rgb,
                          smoothstep(0.45, 0.65, height));
    float specularTex = texture2D(tSpecular, uvOverlay).x;

    vec3 viewPosition = normalize(vViewPosition);
    vec4 lPosition = viewMatrix * vec4(pointLightPosition[0], 1.0);
    vec3 lVector = lPosition.xyz + vViewPosition;
    float attenuation = 1.0;
    if (pointLightDistance[0] > 0.0)
        attenuation = 1.0 - min(length(lVector) / pointLightDistance[0], 1.0);
    lVector = normalize(lVector);
    float diffuse = max(dot(finalNormal, lVector), 0.0);
    float specular = specularTex * pow(max(dot(finalNormal, normalize(lVector + viewPosition)), 0.0), uShininess);
    vec3 light = ambientLightColor * uAmbientColor +
                 attenuation * pointLightColor[0] * (uDiffuseColor * diffuse + uSpecularColor * specular);
    vec4 color = vec4(diffuseTex * light, uOpacity);

    // Exponential fog, faded in between fogNear and fogFar.
    float depth = gl_FragCoord.z / gl_FragCoord.w;
    float fogFactor = 1.0 - exp2(-fogDensity * fogDensity * depth * depth * 1.442695);
    fogFactor = clamp(fogFactor, 0.0, 1.0) * smoothstep(fogNear, fogFar, depth);
    gl_FragColor = mix(color, vec4(fogColor, color.a), fogFactor);
}
