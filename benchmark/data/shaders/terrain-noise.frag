uniform float time;

varying vec2 TextureCoord;

// Two-dimensional simplex noise over a hashed gradient lattice.
vec3 permute(vec3 x)
{
    return mod(((x * 34.0) + 1.0) * x, 289.0);
}

float simplex(vec2 v)
{
    const float F2 = 0.366025403784;
    const float G2 = 0.211324865405;
    vec2 cell = floor(v + (v.x + v.y) * F2);
    vec2 x0 = v - cell + (cell.x + cell.y) * G2;
    vec2 o = x0.x > x0.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 x1 = x0 - o + G2;
    vec2 x2 = x0 - 1.0 + 2.0 * G2;
    cell = mod(cell, 289.0);
    vec3 p = permute(permute(cell.y + vec3(0.0, o.y, 1.0)) + cell.x + vec3(0.0, o.x, 1.0));
    vec3 m = max(0.5 - vec3(dot(x0, x0), dot(x1, x1), dot(x2, x2)), 0.0);
    m = m * m;
    m = m * m;
    vec3 angle = p * (6.283185307 / 41.0);
    vec3 g = vec3(dot(vec2(cos(angle.x), sin(angle.x)), x0), dot(vec2(cos(angle.y), sin(angle.y)), x1),
                  dot(vec2(cos(angle.z), sin(angle.z)), x2));
    return 70.0 * dot(m, g);
}

void main(void)
{
    vec2 p = TextureCoord * 4.0;
    float n = 0.5 * simplex(p * time) + 0.25 * simplex(p * 2.0 + 17.0) + 0.125 * simplex(p * 4.0 + 31.0);
    gl_FragColor = vec4(vec3(n * 0.5 + 0.5), 1.0);
}
