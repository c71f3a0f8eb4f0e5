/*
 * Paints one symbol from IconSet, stretched to the item's size. Each setter ignores an unchanged
 * value, otherwise it signals the change and schedules a repaint.
 */
#include "SvgIcon.h"

#include "IconSet.h"

#include <QPainter>
#include <QSvgRenderer>

SvgIcon::SvgIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

bool SvgIcon::isAvailable() const
{
    return IconSet::contains(name_);
}

void SvgIcon::setName(QString const& name)
{
    if (name_ == name)
        return;
    name_ = name;
    // An unknown name is only warned about; it is still stored, and paint then draws nothing.
    if (!name_.isEmpty() && !IconSet::contains(name_))
        qWarning("Icon: no symbol named \"%s\"", qUtf8Printable(name_));
    emit nameChanged();
    update();
}

void SvgIcon::setColor(QColor const& color)
{
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

void SvgIcon::setWeight(int weight)
{
    if (weight_ == weight)
        return;
    weight_ = weight;
    emit weightChanged();
    update();
}

void SvgIcon::paint(QPainter* painter)
{
    QByteArray const svg = IconSet::svg(name_, color_, weight_);
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    painter->setRenderHint(QPainter::Antialiasing);
    // The SVG carries the colour without its alpha, so transparency is applied here to the whole
    // symbol.
    painter->setOpacity(color_.alphaF());
    renderer.render(painter, QRectF(0, 0, width(), height()));
}
