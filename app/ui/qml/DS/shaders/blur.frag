#version 440
// One pass of a Gaussian blur of the source's coverage along `texelStep`, painted in
// `tint` (premultiplied). Two passes, across then down, make the whole blur.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texelStep;
    float kernelRadius;
    float deviation;
    vec4 tint;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    int radius = int(kernelRadius);
    float falloff = -0.5 / (deviation * deviation);
    float coverage = 0.0;
    float total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        float weight = exp(float(i * i) * falloff);
        coverage += texture(source, qt_TexCoord0 + float(i) * texelStep).a * weight;
        total += weight;
    }
    fragColor = tint * (coverage / total) * qt_Opacity;
}
