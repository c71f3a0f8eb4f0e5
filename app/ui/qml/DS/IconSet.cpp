/*
 * Reads symbol files from the resource folder into a cache shared by all callers, and produces
 * recoloured, reweighted copies on request. An empty byte array stands for a missing symbol
 * throughout: contains tests for it and svg passes it on.
 */
#include "IconSet.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString const kIconFolder = QStringLiteral(":/qt/qml/Varnel/DS/icons");

// Symbols are read once; painting may ask from the render thread.
QByteArray sourceOf(QString const& name)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    // Held through the file read and the insert, so two threads never touch the hash at once.
    QMutexLocker lock(&mutex);
    auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QFile file(kIconFolder + QLatin1Char('/') + name + QStringLiteral(".svg"));
    // A failed read is cached as empty too, so an unknown name is looked up on disk only once.
    QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(name, source);
    return source;
}

// 1.0 for regular text; lighter and heavier weights thin and thicken the strokes the
// way a symbol font's weights do.
double strokeScale(int weight)
{
    // Weight 400 gives 0.35 + 0.650 = 1.0, and 700 gives about 1.49.
    return std::clamp(0.35 + weight / 615.0, 0.45, 1.6);
}

}  // namespace

QStringList IconSet::names()
{
    QStringList result;
    for (QString const& file : QDir(kIconFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        result.append(file.chopped(4));
    return result;
}

bool IconSet::contains(QString const& name)
{
    return !name.isEmpty() && !sourceOf(name).isEmpty();
}

QByteArray IconSet::svg(QString const& name, QColor const& color, int weight)
{
    QByteArray const source = sourceOf(name);
    if (source.isEmpty())
        return source;
    static QRegularExpression const strokeWidth(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    // HexRgb leaves out the alpha, which the caller has to apply itself.
    QString const text = QString::fromUtf8(source).replace(QStringLiteral("currentColor"), color.name(QColor::HexRgb));
    QString result;
    qsizetype last = 0;
    // Copies the text between matches unchanged and rewrites each width: 1.5 at weight 700 becomes
    // 2.232.
    for (auto matches = strokeWidth.globalMatch(text); matches.hasNext();) {
        auto const match = matches.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * strokeScale(weight), 0, 'f', 3);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result.toUtf8();
}
