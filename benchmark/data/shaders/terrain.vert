attribute vec3 position;
attribute vec3 normal;
attribute vec3 tangent;
attribute vec2 uv;

uniform mat4 viewMatrix;
uniform mat4 modelViewMatrix;
uniform mat4 normalMatrix;
uniform mat4 projectionMatrix;

uniform sampler2D tDisplacement;
uniform float uDisplacementBias;
uniform float uDisplacementScale;

varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vNormal;
varying vec2 vUv;
varying vec3 vViewPosition;

void main(void)
{
    vNormal = normalize(vec3(normalMatrix * vec4(normal, 0.0)));
    vTangent = normalize(vec3(normalMatrix * vec4(tangent, 0.0)));
    vBinormal = cross(vNormal, vTangent);
    vUv = uv;

    // Displaced along the plane's normal by the height map.
    float height = texture2D(tDisplacement, uv).x;
    vec3 displaced = position + normal * (uDisplacementScale * height + uDisplacementBias);
    vec4 mvPosition = modelViewMatrix * vec4(displaced, 1.0);
    vViewPosition = -mvPosition.xyz;
    gl_Position = projectionMatrix * mvPosition;
}
