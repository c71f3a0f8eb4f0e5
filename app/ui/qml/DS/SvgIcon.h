#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Draws one symbol of the IconSet in one colour, its strokes following the weight of
// the text it stands beside. Icon.qml sizes it.
class SvgIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(bool available READ isAvailable NOTIFY nameChanged)

public:
    explicit SvgIcon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(QString const& name);
    QColor color() const { return color_; }
    void setColor(QColor const& color);
    int weight() const { return weight_; }
    void setWeight(int weight);
    bool isAvailable() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void weightChanged();

private:
    QString name_;
    QColor color_ = Qt::white;
    int weight_ = 400;
};
