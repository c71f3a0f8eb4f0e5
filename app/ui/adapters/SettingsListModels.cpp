/*
 * Maps the fields of tool cards and custom server rows to the role names that QML delegates use.
 * `roleNames` publishes the names and `value` answers for the same role numbers, so a new role
 * needs an entry in both.
 */
#include "adapters/SettingsListModels.h"

namespace varnel {

QHash<int, QByteArray> ToolCardListModel::roleNames() const {
    // The role is called "toolId" because `id` is reserved in QML.
    return {{IdRole, "toolId"},         {NameRole, "name"},       {IconRole, "icon"},
            {ConfigPathRole, "configPath"}, {IsSelectedRole, "isSelected"}, {HasMCPRole, "hasMCP"},
            {HasSkillsRole, "hasSkills"}, {InstallingRole, "installing"}, {FailureRole, "failure"}};
}

QVariant ToolCardListModel::value(const ToolCard& card, int role) const {
    switch (role) {
    case IdRole: return card.id;
    case NameRole: return card.name;
    case IconRole: return card.icon;
    case ConfigPathRole: return card.configPath;
    case IsSelectedRole: return card.isSelected;
    case HasMCPRole: return card.hasMCP;
    case HasSkillsRole: return card.hasSkills;
    case InstallingRole: return card.installing;
    case FailureRole: return card.failure;
    // An unknown role gives an invalid QVariant, the usual answer of a Qt model.
    default: return {};
    }
}

QHash<int, QByteArray> CustomMCPListModel::roleNames() const {
    // "serverEnabled" keeps clear of the `enabled` property that every QML Item already has.
    return {{NameRole, "name"}, {CommandRole, "command"}, {EnabledRole, "serverEnabled"}};
}

QVariant CustomMCPListModel::value(const CustomMCPRow& row, int role) const {
    switch (role) {
    case NameRole: return row.name;
    case CommandRole: return row.command;
    case EnabledRole: return row.enabled;
    default: return {};
    }
}

}  // namespace varnel
