#pragma once

#include "simkit/View.h"

#include <string>

namespace simkit {

// An image asset as the software renderer draws it: a named block of colour.
struct Image {
    std::string name;
    Size size {24, 24};
    Color tint = Color::gray();
};

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(std::optional<Image> image = std::nullopt, Rect frame = {});
    explicit ImageView(Rect frame = {});
    std::string className() const override { return "UIImageView"; }

    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image) { image_ = std::move(image); }
    Size sizeThatFits(Size available) const override;
    void draw(Canvas& canvas) const override;

protected:
    AccessibilityTraits defaultAccessibilityTraits() const override { return traits::kImage; }

private:
    std::optional<Image> image_;
};

// A translucent background; the renderer draws its tint.
class VisualEffectView : public View {
public:
    enum class BlurStyle { Light = 1, Dark = 2, SystemUltraThinMaterialDark = 16 };
    static std::shared_ptr<VisualEffectView> create(BlurStyle style, Rect frame = {});
    VisualEffectView(BlurStyle style, Rect frame);
    std::string className() const override { return "UIVisualEffectView"; }

    BlurStyle style() const { return style_; }
    // Effect views hold their content here.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    void draw(Canvas& canvas) const override;

private:
    BlurStyle style_;
    std::shared_ptr<View> contentView_;
};

}  // namespace simkit
