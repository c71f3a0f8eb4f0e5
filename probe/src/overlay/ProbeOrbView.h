#pragma once

// The status orb: a small dark pill naming the activity by its category's icon, colour and
// a short text, with a band of the colour sweeping across it.

#include "overlay/ProbeToolCategory.h"

#include "simkit/ImageView.h"
#include "simkit/Label.h"
#include "simkit/Layer.h"

#include <memory>
#include <optional>
#include <string>

namespace tessik::probe {

class ProbeOrbView : public simkit::View {
public:
    static constexpr double kWidth = 140;
    static constexpr double kHeight = 36;
    static constexpr double kShimmerSeconds = 1.2;

    // Lays the parts out for the orb's size of 140 by 36 points.
    explicit ProbeOrbView(simkit::Rect frame);
    std::string className() const override { return "ProbeOrbView"; }

    // Icon, text (the detail, or the category's label, in upper case), border and glow in
    // the category's colour; restarts the sweep.
    void configure(ProbeToolCategory category, const std::optional<std::string>& detail);

    const std::shared_ptr<simkit::VisualEffectView>& blurView() const { return blurView_; }
    const std::shared_ptr<simkit::Label>& iconLabel() const { return iconLabel_; }
    const std::shared_ptr<simkit::Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<simkit::GradientLayer>& glowLayer() const { return glowLayer_; }

private:
    std::shared_ptr<simkit::VisualEffectView> blurView_;
    std::shared_ptr<simkit::Label> iconLabel_;
    std::shared_ptr<simkit::Label> textLabel_;
    std::shared_ptr<simkit::GradientLayer> glowLayer_ = simkit::GradientLayer::create();
};

}  // namespace tessik::probe
