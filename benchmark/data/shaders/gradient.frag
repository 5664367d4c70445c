uniform vec3 color1;
uniform vec3 color2;

varying vec2 uv;

void main(void)
{
    gl_FragColor = vec4(mix(color2, color1, uv.y), 1.0);
}
