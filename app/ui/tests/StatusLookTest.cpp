// Every status the core gives a live test case has its look in the design system: the
// views hand DS the status's raw value, so a status added to the core without a look
// would silently fall back to "pending".
#include "core/model/LiveTestCase.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)

namespace {

struct Look {
    varnel::TCStatus status;
    char const* colourToken;
    char const* railIcon;
    char const* cardIcon;
};

constexpr Look kLooks[] = {
    {varnel::TCStatus::pending, "textGhost", "circle", "circle"},
    {varnel::TCStatus::running, "neonBlue", "", "circle.dotted"},
    {varnel::TCStatus::pass, "neonGreen", "checkmark", "checkmark.circle.fill"},
    {varnel::TCStatus::fail, "neonRed", "xmark", "xmark.circle.fill"},
    {varnel::TCStatus::warn, "neonAmber", "minus", "exclamationmark.circle.fill"},
    {varnel::TCStatus::skip, "neonAmber", "minus", "exclamationmark.circle.fill"},
};

TEST(StatusLook, EveryCoreStatusHasItsLook)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "ds_unit_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Varnel.DS
        QtObject {
            function look(status, token) {
                return [Qt.colorEqual(DS.statusColor(status), DS[token]), DS.railIcon(status), DS.cardIcon(status)]
            }
        })",
        QUrl());
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();

    ASSERT_EQ(std::size(kLooks), varnel::kAllTCStatuses.size());
    for (auto const& expected : kLooks) {
        std::string const raw(varnel::rawValue(expected.status));
        SCOPED_TRACE(raw);
        QVariant result;
        QMetaObject::invokeMethod(probe.get(), "look", Q_RETURN_ARG(QVariant, result),
            Q_ARG(QVariant, QString::fromStdString(raw)), Q_ARG(QVariant, QString::fromLatin1(expected.colourToken)));
        QVariantList const look = result.toList();
        ASSERT_EQ(look.size(), 3);
        EXPECT_TRUE(look[0].toBool()) << "colour " << expected.colourToken;
        EXPECT_EQ(look[1].toString().toStdString(), expected.railIcon);
        EXPECT_EQ(look[2].toString().toStdString(), expected.cardIcon);
    }
}

}  // namespace
