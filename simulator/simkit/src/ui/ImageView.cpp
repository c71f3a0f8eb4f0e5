#include "simkit/ImageView.h"

#include "simkit/Renderer.h"

namespace simkit {

std::shared_ptr<ImageView> ImageView::create(std::optional<Image> image, Rect frame)
{
    auto view = std::make_shared<ImageView>(frame);
    view->setImage(std::move(image));
    // An empty frame asks for the image's own size, so the image must be set first.
    if (frame.isEmpty())
        view->sizeToFit();
    return view;
}

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

Size ImageView::sizeThatFits(Size) const
{
    // Without an image the fitting size is zero.
    return image_ ? image_->size : Size {};
}

void ImageView::draw(Canvas& canvas) const
{
    if (image_)
        canvas.fillRect(bounds(), image_->tint, 4);
}

std::shared_ptr<VisualEffectView> VisualEffectView::create(BlurStyle style, Rect frame)
{
    return std::make_shared<VisualEffectView>(style, frame);
}

VisualEffectView::VisualEffectView(BlurStyle style, Rect frame)
    : View(frame)
    , style_(style)
    , contentView_(View::create(bounds()))
{
    // The content view starts at the full bounds, and its mask lets it follow later size changes.
    contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(contentView_);
}

void VisualEffectView::draw(Canvas& canvas) const
{
    // An alpha below 1 lets the views behind show through, but they are not blurred.
    Color tint = style_ == BlurStyle::Light ? Color {1, 1, 1, 0.7} : Color {0.1, 0.1, 0.12, 0.75};
    canvas.fillRect(bounds(), tint, layer()->cornerRadius);
}

}  // namespace simkit
