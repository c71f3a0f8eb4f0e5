/*
 * Translates library records into values that QML delegates can read. KeyedListModel holds the
 * rows and checks the index, then calls value() with the entry and role; roleNames() gives each
 * role the name a delegate uses. The two must be kept in step, as a role missing from either
 * cannot be read by name.
 */
#include "adapters/LibraryListModels.h"

#include "core/drawers/LibraryDrawerModel.h"

namespace varnel {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QString idText(const tessik::Uuid& id) { return QString::fromStdString(id.toString()); }

}  // namespace

QHash<int, QByteArray> FlowListModel::roleNames() const {
    // Roles count up from Qt::UserRole + 1, so IdRole is 257 and NameRole 258. This replaces Qt's
    // default names, so "display" is not available.
    return {{IdRole, "entryId"}, {NameRole, "name"}, {DescriptionRole, "flowDescription"}, {StepCountRole, "stepCount"}};
}

QVariant FlowListModel::value(const TessikFlowRef& flow, int role) const {
    switch (role) {
    case IdRole: return idText(flow.id);
    case NameRole: return text(flow.name);
    case DescriptionRole: return text(flow.description);
    // The type is spelled out, so the variant holds a qint64 whatever integer type the field has.
    case StepCountRole: return QVariant::fromValue<qint64>(flow.stepCount);
    // Also answers Qt's built-in roles, such as Qt::DisplayRole, with an invalid variant.
    default: return {};
    }
}

QHash<int, QByteArray> QAItemListModel::roleNames() const {
    return {{IdRole, "entryId"}, {TitleRole, "title"}, {StatusColorRole, "statusColor"}, {IsHighRole, "isHigh"}};
}

QVariant QAItemListModel::value(const TessikQAItem& item, int role) const {
    switch (role) {
    case IdRole: return idText(item.id);
    case TitleRole: return text(item.title);
    // The colour goes out as its enum number, which the QML side has to map to a colour.
    case StatusColorRole: return static_cast<int>(qaStatusColor(item.status));
    // Only a yes or no leaves the model, not the priority itself.
    case IsHighRole: return isHighPriority(item.priority);
    default: return {};
    }
}

QHash<int, QByteArray> SavedCaseListModel::roleNames() const {
    return {{IdRole, "entryId"},           {NameRole, "name"},         {ResultColorRole, "resultColor"},
            {ResultTextRole, "resultText"}, {HasResultRole, "hasResult"}, {HasFlowRole, "hasFlow"}};
}

QVariant SavedCaseListModel::value(const SavedTestCase& testCase, int role) const {
    switch (role) {
    case IdRole: return idText(testCase.id);
    case NameRole: return text(testCase.name);
    case ResultColorRole: return static_cast<int>(resultColor(testCase));
    // A case without result text still gives a string rather than an invalid variant, so a text
    // binding keeps its type.
    case ResultTextRole: return text(resultText(testCase).value_or(""));
    // Tells whether a result is stored at all, which the text alone does not say.
    case HasResultRole: return testCase.lastResult.has_value();
    case HasFlowRole: return testCase.recordedFlow.has_value();
    default: return {};
    }
}

}  // namespace varnel
