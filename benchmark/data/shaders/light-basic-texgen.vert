attribute vec3 position;
attribute vec3 normal;

uniform mat4 ModelViewProjectionMatrix;
uniform mat4 NormalMatrix;
uniform vec3 CenterPoint;

varying vec4 Color;
varying vec2 TextureCoord;

void main(void)
{
    vec3 N = normalize(vec3(NormalMatrix * vec4(normal, 0.0)));
    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = max(dot(N, L), 0.0);
    Color = vec4(diffuse * MaterialDiffuse.rgb, MaterialDiffuse.a);

    // Spherical coordinates about the model's centre.
    vec3 p = normalize(position - CenterPoint);
    TextureCoord = vec2(0.5 + atan(p.z, p.x) / (2.0 * PI), 0.5 - asin(clamp(p.y, -1.0, 1.0)) / PI);

    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
