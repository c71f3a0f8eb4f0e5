#include "adapters/LibraryListModels.h"

#include "core/drawers/LibraryDrawerModel.h"

#include <algorithm>

namespace varnel {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QString idText(const tessik::Uuid& id) { return QString::fromStdString(id.toString()); }

}  // namespace

template <typename Entry>
void KeyedListModel<Entry>::update(const std::vector<Entry>& entries) {
    auto has = [](const std::vector<Entry>& list, const tessik::Uuid& id) {
        return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
    };
    // Rows whose ids left, from the back so positions hold.
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
        if (has(entries, rows_[static_cast<std::size_t>(row)].id)) continue;
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        int row = static_cast<int>(i);
        if (i < rows_.size() && rows_[i].id == entry.id) {
            if (!(rows_[i] == entry)) {
                rows_[i] = entry;
                Q_EMIT this->dataChanged(index(row), index(row));
            }
        } else if (!has(rows_, entry.id)) {
            beginInsertRows({}, row, row);
            rows_.insert(rows_.begin() + row, entry);
            endInsertRows();
        } else {
            // Reordered: rare (the lists keep their order), so the rows are rebuilt.
            beginResetModel();
            rows_ = entries;
            endResetModel();
            return;
        }
    }
}

template class KeyedListModel<TessikFlowRef>;
template class KeyedListModel<TessikQAItem>;
template class KeyedListModel<SavedTestCase>;

QHash<int, QByteArray> FlowListModel::roleNames() const {
    return {{IdRole, "entryId"}, {NameRole, "name"}, {DescriptionRole, "flowDescription"}, {StepCountRole, "stepCount"}};
}

QVariant FlowListModel::value(const TessikFlowRef& flow, int role) const {
    switch (role) {
    case IdRole: return idText(flow.id);
    case NameRole: return text(flow.name);
    case DescriptionRole: return text(flow.description);
    case StepCountRole: return QVariant::fromValue<qint64>(flow.stepCount);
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
    case StatusColorRole: return static_cast<int>(qaStatusColor(item.status));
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
    case ResultTextRole: return text(resultText(testCase).value_or(""));
    case HasResultRole: return testCase.lastResult.has_value();
    case HasFlowRole: return testCase.recordedFlow.has_value();
    default: return {};
    }
}

}  // namespace varnel
