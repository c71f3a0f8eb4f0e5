/*
 * Checks that each moment of a run asks the player for its own sound, and that the mute flag
 * silences them until setMuted lifts it.
 */
#include "core/library/RunSounds.h"

#include "varnel/testing/RecordingSoundPlayer.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(RunSoundsTest, EachMomentPlaysItsSound) {
    MemoryDefaultsStore defaults;
    RecordingSoundPlayer player;
    RunSounds sounds(defaults, player);
    sounds.playTestStarted();
    sounds.playTestPassed();
    sounds.playTestFailed();
    sounds.playTestStopped();
    EXPECT_EQ(player.played, (std::vector<std::string>{"Pop", "Hero", "Sosumi", "Ping"}));
}

TEST(RunSoundsTest, TheMuteFlagIsReadOnceAndWrittenThrough) {
    MemoryDefaultsStore defaults;
    // Set before the sounds object exists, so the flag is there whenever its single read takes
    // place.
    defaults.set(RunSounds::kMutedKey, true);
    RecordingSoundPlayer player;
    RunSounds sounds(defaults, player);
    sounds.playTestStarted();
    // A change from outside is not seen once the flag was read.
    defaults.set(RunSounds::kMutedKey, false);
    sounds.playTestPassed();
    EXPECT_TRUE(player.played.empty());

    // Changes the remembered flag and the stored one together, so the next sound plays at once.
    sounds.setMuted(false);
    EXPECT_EQ(defaults.boolean(RunSounds::kMutedKey), false);
    sounds.playTestFailed();
    EXPECT_EQ(player.played, (std::vector<std::string>{"Sosumi"}));
}

}  // namespace
}  // namespace varnel
