#version 440
// A texture cut to the item's rounded rectangle without a layer: `origin` and `extent` pick
// the part of the texture shown (all of it, or an image's crop), the shape's coverage comes
// from its distance to the edge. A shape may run on `rightOverhang` past the item's right
// edge, which then keeps square corners.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float radius;
    vec2 origin;
    vec2 extent;
    float rightOverhang;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 shape = size + vec2(rightOverhang, 0.0);
    vec2 q = abs(qt_TexCoord0 * size - shape * 0.5) - (shape * 0.5 - vec2(radius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    fragColor = texture(source, origin + qt_TexCoord0 * extent) * coverage * qt_Opacity;
}
