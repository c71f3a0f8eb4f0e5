/*
 * Builds the pill once in the constructor, as blur, glow band, icon and text, then recolours and
 * relabels those same parts on each configure call. The constructor sets no icon, text or glow
 * colours, so configure must run before the orb shows anything meaningful.
 */
#include "overlay/ProbeOrbView.h"

#include "common/Text.h"

#include <cmath>

namespace tessik::probe {

using simkit::Color;
using simkit::Font;
using simkit::Rect;

ProbeOrbView::ProbeOrbView(Rect frame) : View(frame) {
    const double width = kWidth, height = kHeight;
    layer()->cornerRadius = 18;
    setClipsToBounds(true);

    blurView_ = simkit::VisualEffectView::create(simkit::VisualEffectView::BlurStyle::SystemUltraThinMaterialDark, bounds());
    blurView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(blurView_);

    layer()->borderWidth = 1.5;
    layer()->borderColor = Color::systemBlue().withAlpha(0.6);

    // Twice the pill's width, so the sweep can start and end with the band wholly outside it; the
    // clipping above hides the overhang.
    glowLayer_->frame = {0, 0, 2 * width, height};
    glowLayer_->startPoint = {0, 0.5};
    glowLayer_->endPoint = {1, 0.5};
    glowLayer_->cornerRadius = 18;
    blurView_->contentView()->layer()->addSublayer(glowLayer_);

    iconLabel_ = simkit::Label::create({}, {6, 0, 24, height});
    iconLabel_->setFont(Font{13});
    iconLabel_->setTextAlignment(simkit::TextAlignment::Center);
    addSubview(iconLabel_);

    textLabel_ = simkit::Label::create({}, {30, 0, width - 36, height});
    textLabel_->setFont(Font{10, Font::Weight::Semibold, true});
    addSubview(textLabel_);
}

void ProbeOrbView::configure(ProbeToolCategory category, const std::optional<std::string>& detail) {
    auto look = lookOf(category);
    iconLabel_->setText(std::string(look.icon));
    iconLabel_->setTextColor(look.color);
    // A detail that is present but empty gives an empty text; only an absent one falls back to the
    // label.
    textLabel_->setText(uppercased(detail ? *detail : look.label));
    textLabel_->setTextColor(look.color);
    layer()->borderColor = look.color.withAlpha(0.5);
    glowLayer_->colors = {look.color.withAlpha(0), look.color.withAlpha(0.15), look.color.withAlpha(0)};
    glowLayer_->locations = {0, 0.5, 1};

    glowLayer_->removeAnimation("shimmer");
    auto shimmer = simkit::LayerAnimation::withKeyPath("position.x");
    // For a 140-point pill the band's centre runs from -140 to 280: the 280-point band goes from
    // spanning -280..0 to 140..420, so the jump at each repeat is out of sight.
    shimmer.fromValue = -frame().width();
    shimmer.toValue = 2 * frame().width();
    shimmer.duration = kShimmerSeconds;
    shimmer.repeatCount = HUGE_VAL;
    glowLayer_->addAnimation(shimmer, "shimmer");
}

}  // namespace tessik::probe
