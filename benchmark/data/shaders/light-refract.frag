uniform sampler2D DistanceMap;
uniform sampler2D NormalMap;
uniform sampler2D ImageMap;

varying vec3 vertex_normal;
varying vec4 vertex_position;
varying vec4 MapCoord;

void main(void)
{
    vec3 N = normalize(vertex_normal);
    vec3 V = normalize(vertex_position.xyz);
    vec3 refracted = refract(V, N, 1.0 / RefractiveIndex);

    // How far the ray travels inside the medium, from the light's view.
    vec3 map = MapCoord.xyz / MapCoord.w;
    float far_depth = texture2D(DistanceMap, map.xy).x;
    float thickness = abs(far_depth - map.z);
    vec3 far_normal = texture2D(NormalMap, map.xy).xyz * 2.0 - 1.0;
    vec3 exit_ray = refract(refracted, -far_normal, RefractiveIndex);

    vec2 image_coord = vec2(0.5) + 0.5 * (refracted.xy * (1.0 + 4.0 * thickness) + 0.25 * exit_ray.xy);
    vec4 image = texture2D(ImageMap, image_coord);

    vec3 L = normalize(LightSourcePosition.xyz);
    float diffuse = max(dot(N, L), 0.0);
    float specular = pow(max(dot(reflect(-L, N), -V), 0.0), 60.0);
    gl_FragColor = vec4(image.rgb * 0.8 + LightColor.rgb * diffuse + vec3(specular), 1.0);
}
