#version 440
// The run's light ring: a conical gradient turned by `startAngle`, shown through the
// coverage of the ring's blurred outline. The outline is blurred once; turning the light
// costs this one pass.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float startAngle;
};

layout(binding = 1) uniform sampler2D outline;
layout(binding = 2) uniform sampler2D gradient;

void main()
{
    const float pi = 3.14159265;
    vec2 fromCentre = vec2(0.5) - qt_TexCoord0;
    float turn = fract((atan(fromCentre.y, fromCentre.x) + pi - startAngle) / (2.0 * pi));
    fragColor = texture(gradient, vec2(0.5, turn)) * texture(outline, qt_TexCoord0).a * qt_Opacity;
}
