#include "adapters/QtSoundPlayer.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace varnel {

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
        auto* effect = new QSoundEffect(this);
        effect->setSource(QUrl(QStringLiteral("qrc") + resource));
        found = effects_.emplace(std::string(name), effect).first;
    }
    found->second->play();
}

}  // namespace varnel
