#pragma once

// The run sounds through Qt Multimedia: our own short WAV files, compiled in, one per name
// ("Pop", "Hero", "Sosumi", "Ping"). Qt Multimedia (and the audio and codec libraries it
// brings) is loaded through its QML module at the first sound, not with the program: most
// starts play none before the window shows. A machine without audio, or without the module,
// plays nothing.

#include "core/library/RunSounds.h"

#include <QObject>

#include <map>
#include <memory>
#include <string>

class QQmlComponent;
class QQmlEngine;
class QUrl;

namespace varnel {

class QtSoundPlayer final : public QObject, public SoundPlayer {
public:
    explicit QtSoundPlayer(QObject* parent = nullptr);
    ~QtSoundPlayer() override;
    void play(std::string_view name) override;
    // The compiled-in file of a sound name; empty for an unknown one.
    static QString resourceFor(std::string_view name);

private:
    // A sound effect playing `source`, or null (the module missing, said once on the console).
    QObject* makeEffect(const QUrl& source);

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQmlComponent> effectComponent_;
    // The player's children, made at each name's first sound.
    std::map<std::string, QObject*, std::less<>> effects_;
};

}  // namespace varnel
