#version 440
// A rounded rectangle, filled or only its outline `lineWidth` wide, shaded at 45 degrees
// from its top-left corner: `startColor` there, `middleColor` half way, `endColor` the
// diagonal's length on (colours premultiplied). Its coverage comes from the distance to
// the edge.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float radius;
    float lineWidth;
    vec4 startColor;
    vec4 middleColor;
    vec4 endColor;
};

void main()
{
    vec2 p = qt_TexCoord0 * size;
    vec2 q = abs(p - size * 0.5) - (size * 0.5 - vec2(radius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    if (lineWidth > 0.0)
        coverage -= clamp(0.5 - (d + lineWidth), 0.0, 1.0);
    float t = clamp((p.x + p.y) / (1.41421356 * length(size)), 0.0, 1.0);
    vec4 colour = t < 0.5 ? mix(startColor, middleColor, t * 2.0) : mix(middleColor, endColor, t * 2.0 - 1.0);
    fragColor = colour * coverage * qt_Opacity;
}
