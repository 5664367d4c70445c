attribute vec3 position;
attribute vec3 tvertex0;
attribute vec3 tvertex1;
attribute vec3 tvertex2;

uniform mat4 ModelViewProjectionMatrix;
uniform vec2 Viewport;

// Screen distances of this vertex to the three edges of its triangle.
varying vec3 EdgeDistance;

vec2 to_screen(vec3 p)
{
    vec4 c = ModelViewProjectionMatrix * vec4(p, 1.0);
    return (c.xy / c.w) * 0.5 * Viewport;
}

float line_distance(vec2 p, vec2 a, vec2 b)
{
    vec2 ab = b - a;
    vec2 ap = p - a;
    float len = length(ab);
    if (len < 1.0e-6)
        return length(ap);
    return abs(ab.x * ap.y - ab.y * ap.x) / len;
}

void main(void)
{
    vec2 p = to_screen(position);
    vec2 t0 = to_screen(tvertex0);
    vec2 t1 = to_screen(tvertex1);
    vec2 t2 = to_screen(tvertex2);

    EdgeDistance = vec3(line_distance(p, t0, t1), line_distance(p, t1, t2), line_distance(p, t2, t0));
    gl_Position = ModelViewProjectionMatrix * vec4(position, 1.0);
}
