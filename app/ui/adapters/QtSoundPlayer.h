#pragma once

// The run sounds through Qt Multimedia: our own short WAV files, compiled in, one per name
// ("Pop", "Hero", "Sosumi", "Ping"). Loaded on first use; a machine without audio plays
// nothing.

#include "core/library/RunSounds.h"

#include <QObject>

#include <map>
#include <string>

class QSoundEffect;

namespace varnel {

class QtSoundPlayer final : public QObject, public SoundPlayer {
public:
    using QObject::QObject;
    void play(std::string_view name) override;
    // The compiled-in file of a sound name; empty for an unknown one.
    static QString resourceFor(std::string_view name);

private:
    std::map<std::string, QSoundEffect*, std::less<>> effects_;
};

}  // namespace varnel
