#pragma once

// The run sounds: one named system sound per moment of a run, silent while the user muted
// them. The mute flag is read from the defaults once and then kept for the process; setting
// it writes it through at once.

#include "core/library/TestLibrary.h"
#include "core/platform/DefaultsStore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// Starts a named sound without waiting for its end; an unknown name plays nothing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(std::string_view name) = 0;
};

class RunSounds final : public SoundEffects {
public:
    static constexpr char kMutedKey[] = "varnel.sound.muted";

    RunSounds(DefaultsStore& defaults, SoundPlayer& player) : defaults_(defaults), player_(player) {}

    bool isMuted();
    void setMuted(bool muted);

    void playTestStarted() override { play("Pop"); }
    void playTestPassed() override { play("Hero"); }
    void playTestFailed() override { play("Sosumi"); }
    void playTestStopped() override { play("Ping"); }

private:
    void play(std::string_view name);

    DefaultsStore& defaults_;
    SoundPlayer& player_;
    std::optional<bool> cachedMuted_;
};

}  // namespace varnel
