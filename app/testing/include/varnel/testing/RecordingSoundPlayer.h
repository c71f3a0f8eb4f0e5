#pragma once

// Keeps the name of each sound it was asked to play.

#include "core/library/RunSounds.h"

#include <string>
#include <string_view>
#include <vector>

namespace varnel {

class RecordingSoundPlayer final : public SoundPlayer {
public:
    void play(std::string_view name) override { played.emplace_back(name); }
    std::vector<std::string> played;
};

}  // namespace varnel
