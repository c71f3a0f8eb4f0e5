#pragma once

#include "simkit/Geometry.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simkit {

// A property animation kept as data. Values are numbers (opacity, position.x, strokeEnd...).
struct LayerAnimation {
    enum class FillMode { Removed, Forwards };

    std::string keyPath;
    std::optional<double> fromValue;
    std::optional<double> toValue;
    double duration = 0.25;
    double repeatCount = 0;  // HUGE_VAL repeats forever
    double beginTime = 0;    // media time to start at; 0 starts when added
    FillMode fillMode = FillMode::Removed;
    bool isRemovedOnCompletion = true;

    static LayerAnimation withKeyPath(std::string keyPath) { LayerAnimation a; a.keyPath = std::move(keyPath); return a; }
    bool repeatsForever() const { return std::isinf(repeatCount); }
};

// The drawing state of a view or a free-standing layer. The software renderer reads it;
// animations are kept per key and removed on the main run loop's clock when they end.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }
    virtual ~Layer();
    virtual std::string className() const { return "CALayer"; }

    Rect frame;  // in the superlayer's coordinates; a view's layer follows its view instead
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool masksToBounds = false;
    double opacity = 1;
    bool isHidden = false;
    std::optional<Color> shadowColor;
    Size shadowOffset {0, -3};
    double shadowRadius = 3;
    double shadowOpacity = 0;

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();

    // Adds (or replaces) the animation under `key`; it is removed when it ends unless it
    // repeats forever or is kept on completion.
    void addAnimation(LayerAnimation animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const LayerAnimation* animation(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

private:
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    std::map<std::string, std::pair<LayerAnimation, std::uint64_t>> animations_;
    std::uint64_t nextAnimationSerial_ = 1;
};

class ShapeLayer : public Layer {
public:
    enum class LineCap { Butt, Round, Square };
    // Each subpath is a polyline: move to the first point, lines to the rest.
    using Path = std::vector<std::vector<Point>>;

    static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }
    std::string className() const override { return "CAShapeLayer"; }

    Path path;
    std::optional<Color> strokeColor;
    std::optional<Color> fillColor = Color::black();
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    std::vector<double> lineDashPattern;
    double strokeStart = 0;
    double strokeEnd = 1;
};

class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }
    std::string className() const override { return "CAGradientLayer"; }

    std::vector<Color> colors;
    std::vector<double> locations;
    Point startPoint {0.5, 0};
    Point endPoint {0.5, 1};
};

// Seconds on the main run loop's clock, the time base of layer animations.
double currentMediaTime();

}  // namespace simkit
