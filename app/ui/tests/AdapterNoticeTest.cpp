// What the adapters tell the views: a change signal only for a property whose value moved,
// told at once or once per burst, and lists whose rows stay put when other things change.
#include "adapters/LiveCaseListModel.h"
#include "adapters/OnboardingController.h"
#include "adapters/PropertyNotices.h"
#include "adapters/SettingsController.h"
#include "core/drawers/SettingsDrawerModel.h"
#include "core/model/LiveTestCase.h"
#include "varnel/testing/RunSession.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace varnel {
namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "adapter_notice_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Every "...Changed" signal of an adapter, to see which were told.
class ChangeSpies {
public:
    explicit ChangeSpies(QObject& adapter) {
        const QMetaObject* meta = adapter.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name().endsWith("Changed"))
                spies_.push_back(std::make_unique<QSignalSpy>(&adapter, method));
        }
    }
    // The signals told since the last call, by name.
    std::vector<std::string> takeTold() {
        std::vector<std::string> told;
        for (const auto& spy : spies_) {
            if (spy->count() > 0) told.push_back(spy->signal().toStdString());
            spy->clear();
        }
        std::sort(told.begin(), told.end());
        return told;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// Two properties on one signal and one on its own, as an adapter declares them.
class Owner : public QObject {
    Q_OBJECT
    Q_PROPERTY(int width READ width NOTIFY sizeChanged)
    Q_PROPERTY(int height READ height NOTIFY sizeChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    explicit Owner(PropertyNotices::Timing timing) : notices(*this, timing) { notices.start(); }
    int width() const { return w; }
    int height() const { return h; }
    QString title() const { return t; }

    int w = 1;
    int h = 1;
    QString t = QStringLiteral("a");
    PropertyNotices notices;

Q_SIGNALS:
    void sizeChanged();
    void titleChanged();
};

TEST(PropertyNoticesTest, ASignalIsToldOnlyWhenOneOfItsPropertiesMoved)
{
    ensureApplication();
    Owner owner(PropertyNotices::Timing::atOnce);
    QSignalSpy size(&owner, &Owner::sizeChanged);
    QSignalSpy title(&owner, &Owner::titleChanged);
    struct Step {
        const char* name;
        std::function<void()> change;
        int sizeTold;
        int titleTold;
    };
    const Step steps[] = {
        {"posted, nothing moved", [&] { owner.notices.post(&Owner::sizeChanged); }, 0, 0},
        {"one of a group moved", [&] { owner.h = 2; owner.notices.post(&Owner::sizeChanged); }, 1, 0},
        {"moved but another signal posted", [&] { owner.t = QStringLiteral("b"); owner.notices.post(&Owner::sizeChanged); }, 1, 0},
        {"its own signal posted at last", [&] { owner.notices.post(&Owner::titleChanged); }, 1, 1},
        {"moved back before the post", [&] { owner.w = 5; owner.w = 1; owner.notices.postAll(); }, 1, 1},
        {"everything posted, one moved", [&] { owner.w = 3; owner.notices.postAll(); }, 2, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(size.count(), step.sizeTold);
        EXPECT_EQ(title.count(), step.titleTold);
    }
}

TEST(PropertyNoticesTest, ABurstIsToldAtOnceThenOnceAfterTheWaitingEvents)
{
    ensureApplication();
    Owner owner(PropertyNotices::Timing::coalesced);
    QSignalSpy title(&owner, &Owner::titleChanged);
    for (int i = 0; i < 50; ++i) {
        owner.t = QString::number(i);
        owner.notices.post(&Owner::titleChanged);
    }
    EXPECT_EQ(title.count(), 1) << "the first change at once";
    QTest::qWait(20);
    EXPECT_EQ(title.count(), 2) << "the rest of the burst as one";
    EXPECT_EQ(owner.title(), QStringLiteral("49"));
}

// The settings drawer with three tools detected and a custom server.
struct Drawer : testing::RunSession {
    Drawer()
    {
        ensureApplication();
        model.appear(std::string("knowledge"));
        settle();
        settings.setCustomMCPs({{"docs", "/usr/bin/docs", "stdio", true}});
    }
    AppEvents events;
    SettingsDrawerModel model{{.executor = executor,
                               .worker = worker,
                               .settings = settings,
                               .events = events,
                               .detectTools =
                                   [] {
                                       return std::vector<AIToolDetector::DetectedTool>{
                                           {"claude_code", "Claude Code", "terminal", "/h/.claude.json", true, true, false},
                                           {"cursor", "Cursor", "cursorarrow", "/h/.cursor/mcp.json", true, false, false}};
                                   },
                               .checkHealth = [](const SettingsSnapshot&) { return HealthResults{}; },
                               .home = "/h"}};
};

// A letter typed in the knowledge base used to tell every drawer property, and so rebuild
// every tool card and the custom server rows (their fields lost the focus).
TEST(SettingsControllerTest, AKnowledgeBaseKeystrokeTellsTheKnowledgeBaseAlone)
{
    Drawer drawer;
    SettingsController controller(drawer.model);
    auto* tools = qobject_cast<QAbstractItemModel*>(controller.tools());
    auto* customs = qobject_cast<QAbstractItemModel*>(controller.customMCPs());
    ASSERT_EQ(tools->rowCount(), 2);
    ASSERT_EQ(customs->rowCount(), 1);
    ChangeSpies spies(controller);
    QSignalSpy toolRows(tools, &QAbstractItemModel::modelReset);
    QSignalSpy toolsRemoved(tools, &QAbstractItemModel::rowsRemoved);
    QSignalSpy toolsChanged(tools, &QAbstractItemModel::dataChanged);
    QSignalSpy customsRemoved(customs, &QAbstractItemModel::rowsRemoved);
    QSignalSpy customsChanged(customs, &QAbstractItemModel::dataChanged);

    controller.setKnowledgeBase(QStringLiteral("Sign in as qa"));

    EXPECT_EQ(spies.takeTold(), std::vector<std::string>{"knowledgeBaseChanged()"});
    EXPECT_EQ(toolRows.count() + toolsRemoved.count() + toolsChanged.count(), 0);
    EXPECT_EQ(customsRemoved.count() + customsChanged.count(), 0);

    // A typed letter in a custom server's row changes that row in place.
    controller.setCustomCommand(0, QStringLiteral("/usr/bin/docs --stdio"));
    EXPECT_EQ(customsRemoved.count(), 0);
    EXPECT_EQ(customsChanged.count(), 1);
    EXPECT_EQ(customs->data(customs->index(0, 0), customs->roleNames().key("command")).toString(),
              QStringLiteral("/usr/bin/docs --stdio"));
}

// The top bar's rail used to be one list value: each status that moved rebuilt every pill.
TEST(LiveCaseListModelTest, AStatusThatMovesChangesItsRowAlone)
{
    ensureApplication();
    LiveCaseListModel rail;
    std::vector<LiveTestCase> cases{{"TC1", "Sign in", TCStatus::running}, {"TC2", "Add to cart", TCStatus::pending}};
    rail.follow(cases);
    ASSERT_EQ(rail.rowCount(), 2);
    QSignalSpy reset(&rail, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&rail, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rail, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rail, &QAbstractItemModel::dataChanged);

    cases[0].status = TCStatus::pass;
    rail.follow(cases);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(rail.data(rail.index(0), LiveCaseListModel::StatusRole).toString(), QStringLiteral("pass"));

    cases.push_back({"TC3", "Check out", TCStatus::pending});
    rail.follow(cases);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 1) << "the rows before it stay as they were";
    EXPECT_EQ(reset.count() + removed.count(), 0);
}

// The wizard's properties lean on fields and settings: each change tells the properties
// that read it and moved, and no other.
TEST(OnboardingControllerTest, EachChangeTellsWhatMovedAndNothingElse)
{
    ensureApplication();
    testing::RunSession session;
    auto& settings = session.settings;
    OnboardingController controller(settings, [&] {
        return std::make_unique<OnboardingModel>(OnboardingModel::Services{
            .executor = session.executor,
            .worker = session.worker,
            .settings = settings,
            .isADBAvailable = [] { return false; },
        });
    });
    controller.begin();
    ChangeSpies spies(controller);
    using Told = std::vector<std::string>;
    struct Step {
        const char* name;
        std::function<void()> change;
        Told told;
    };
    const Step steps[] = {
        {"a key typed", [&] { controller.setAPIKey(QStringLiteral("sk-ant-1")); },
         {"apiKeyChanged()", "apiKeyValidChanged()", "canContinueChanged()", "showsInstallerOptionChanged()"}},
        {"Continue", [&] { controller.goForward(); }, {"isLastStepChanged()", "stepChanged()"}},
        {"a simulator chosen", [&] { settings.setSelectedSimulatorUDID("A1"); },
         {"selectedSimulatorUDIDChanged()", "showsAppCardChanged()"}},
        {"the app typed", [&] { controller.setAppSetting(QStringLiteral("com.example.shop")); }, {"appSettingChanged()"}},
        {"a setting the wizard does not show", [&] { settings.setDevModeEnabled(true); }, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(spies.takeTold(), step.told);
    }
}

}  // namespace
}  // namespace varnel

#include "AdapterNoticeTest.moc"
