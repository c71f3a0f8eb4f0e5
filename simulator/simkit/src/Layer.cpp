/*
 * Keeps the layer tree and each layer's animations by key. A superlayer owns its sublayers, while
 * the link back up is a plain pointer that has to be cleared whenever the two part. Adding an
 * animation that ends also sets a timer on the main loop, which drops the entry once its time is
 * over.
 */
#include "simkit/Layer.h"

#include "simkit/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace simkit {

double currentMediaTime()
{
    return RunLoop::main().clock().seconds();
}

Layer::~Layer()
{
    // A sublayer that outlives its superlayer (held by an animation still to run) stands alone.
    for (auto& sublayer : sublayers_)
        sublayer->superlayer_ = nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    // Leaving the old parent first keeps a layer in one list at a time; adding it again to the
    // same parent moves it to the end.
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.push_back(std::move(layer));
}

void Layer::removeFromSuperlayer()
{
    if (!superlayer_)
        return;
    // The erase below may drop the last other reference, and superlayer_ is still written after
    // it.
    auto keepAlive = shared_from_this();
    auto& siblings = superlayer_->sublayers_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keepAlive), siblings.end());
    superlayer_ = nullptr;
}

void Layer::addAnimation(LayerAnimation animation, const std::string& key)
{
    auto serial = nextAnimationSerial_++;
    double now = currentMediaTime();
    // With now at 10, beginTime 0, duration 0.5 and repeatCount 3, start is 10 and end 11.5, so
    // the timer waits 1.5 seconds. A repeatCount below 1 counts as one run.
    double start = animation.beginTime > 0 ? animation.beginTime : now;
    double runs = std::max(1.0, animation.repeatCount);
    bool ends = !animation.repeatsForever() && animation.isRemovedOnCompletion;
    double end = start + animation.duration * runs;
    animations_[key] = {std::move(animation), serial};
    if (!ends)
        return;
    std::weak_ptr<Layer> weak = weak_from_this();
    auto delay = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(0.0, end - now)));
    RunLoop::main().addTimer(delay, TimerRepeat::Once, [weak, key, serial] {
        auto layer = weak.lock();
        if (!layer)
            return;
        auto it = layer->animations_.find(key);
        // A newer animation under the same key keeps running.
        if (it != layer->animations_.end() && it->second.second == serial)
            layer->animations_.erase(it);
    });
}

void Layer::removeAnimation(const std::string& key)
{
    // The end timer is not cancelled; it later finds no entry, or one with another serial, and
    // does nothing.
    animations_.erase(key);
}

void Layer::removeAllAnimations()
{
    animations_.clear();
}

const LayerAnimation* Layer::animation(const std::string& key) const
{
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second.first;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (auto& [key, entry] : animations_)
        keys.push_back(key);
    return keys;
}

}  // namespace simkit
