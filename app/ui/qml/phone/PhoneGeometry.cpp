#include "PhoneGeometry.h"

#include "core/canvas/DeviceColumn.h"

#include <algorithm>

using namespace varnel;

QVariantMap PhoneGeometry::mockup(double width)
{
    auto g = MockupGeometry::forWidth(width);
    return {{QStringLiteral("frameWidth"), g.frameWidth}, {QStringLiteral("frameHeight"), g.frameHeight},
            {QStringLiteral("screenWidth"), g.screenWidth}, {QStringLiteral("screenHeight"), g.screenHeight}};
}

QVariantMap PhoneGeometry::card(double phoneWidth)
{
    auto g = CardGeometry::forWidth(phoneWidth);
    return {{QStringLiteral("phoneWidth"), g.phoneWidth}, {QStringLiteral("phoneHeight"), g.phoneHeight},
            {QStringLiteral("screenWidth"), g.screenWidth}, {QStringLiteral("screenHeight"), g.screenHeight}};
}

double PhoneGeometry::pickerPhoneWidth(double width, double height, int deviceCount)
{
    return DeviceColumn::pickerPhoneWidth(width, height, static_cast<std::size_t>(std::max(deviceCount, 0)));
}

double PhoneGeometry::briefingMockupWidth(double width, double height)
{
    return DeviceColumn::briefingMockupWidth(width, height);
}

// The QML colour namespace, not the core's enum of the same name.
::DsColor::Value PhoneGeometry::dotColor(const QString& rawStatus)
{
    auto status = tcStatusFromRaw(rawStatus.toStdString()).value_or(TCStatus::pending);
    return ::DsColor::fromCore(DeviceColumn::testCaseDotColor(status));
}
