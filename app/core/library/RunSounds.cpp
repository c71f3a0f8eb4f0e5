/*
 * Passes sound names to the player unless muted; setting the flag before the first play spares the
 * defaults read.
 */
#include "core/library/RunSounds.h"

namespace varnel {

bool RunSounds::isMuted() {
    if (!cachedMuted_) cachedMuted_ = defaults_.boolOrFalse(kMutedKey);
    return *cachedMuted_;
}

void RunSounds::setMuted(bool muted) {
    cachedMuted_ = muted;
    defaults_.set(kMutedKey, muted);
}

void RunSounds::play(std::string_view name) {
    if (!isMuted()) player_.play(name);
}

}  // namespace varnel
