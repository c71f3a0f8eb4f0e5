#version 440
// A round glow about the item's centre: `color` (premultiplied) out to `innerRadius`, then
// fading evenly to nothing at `outerRadius`.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float innerRadius;
    float outerRadius;
    vec4 color;
};

void main()
{
    float r = length(qt_TexCoord0 * size - size * 0.5);
    float fade = clamp((r - innerRadius) / max(outerRadius - innerRadius, 0.0001), 0.0, 1.0);
    fragColor = color * (1.0 - fade) * qt_Opacity;
}
