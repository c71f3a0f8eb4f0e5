/*
 * Plays a sound by name through a QML SoundEffect, made at the name's first use and kept in
 * effects_. The engine and component are built once, when the first effect is needed. If the
 * component did not become ready, later calls return without a sound or another message.
 */
#include "adapters/QtSoundPlayer.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QtDebug>

namespace varnel {

QtSoundPlayer::QtSoundPlayer(QObject* parent) : QObject(parent) {}

QtSoundPlayer::~QtSoundPlayer() {
    // The effects go before the engine that made them.
    for (auto& [name, effect] : effects_) delete effect;
}

QString QtSoundPlayer::resourceFor(std::string_view name) {
    for (const char* known : {"Pop", "Hero", "Sosumi", "Ping"}) {
        if (name == known) return QStringLiteral(":/sounds/%1.wav").arg(QLatin1String(known));
    }
    return {};
}

void QtSoundPlayer::play(std::string_view name) {
    auto found = effects_.find(name);
    if (found == effects_.end()) {
        QString resource = resourceFor(name);
        if (resource.isEmpty() || !QFile::exists(resource)) return;
        // QFile takes the path form ":/sounds/Pop.wav", but the effect's source is a URL, so the
        // prefix makes it "qrc:/sounds/Pop.wav".
        QObject* effect = makeEffect(QUrl(QStringLiteral("qrc") + resource));
        if (effect == nullptr) return;
        found = effects_.emplace(std::string(name), effect).first;
    }
    // Called by name because the effect is known here only as a QObject.
    QMetaObject::invokeMethod(found->second, "play");
}

QObject* QtSoundPlayer::makeEffect(const QUrl& source) {
    if (!engine_) {
        engine_ = std::make_unique<QQmlEngine>();
        effectComponent_ = std::make_unique<QQmlComponent>(engine_.get());
        effectComponent_->setData(QByteArrayLiteral("import QtMultimedia\nSoundEffect {}"), QUrl());
        for (const auto& error : effectComponent_->errors())
            qWarning().noquote() << "The run sounds are off:" << error.toString();
    }
    if (!effectComponent_->isReady()) return nullptr;
    QObject* effect = effectComponent_->create();
    if (effect == nullptr) return nullptr;
    // create() leaves ownership with the caller; the parent takes it over.
    effect->setParent(this);
    effect->setProperty("source", source);
    return effect;
}

}  // namespace varnel
