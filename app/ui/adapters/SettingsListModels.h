#pragma once

// The settings drawer's two lists as keyed models: the detected AI tools' cards (by tool
// id) and the custom MCP servers' rows (by position, as the settings keep them), so a
// keystroke elsewhere in the drawer rebuilds no card and a letter typed in a row keeps
// the row.

#include "adapters/KeyedListModel.h"

#include <QString>

namespace varnel {

struct ToolCard {
    QString id;
    QString name;
    QString icon;
    QString configPath;
    bool isSelected = false;
    bool hasMCP = false;
    bool hasSkills = false;
    bool installing = false;
    QString failure;
    bool operator==(const ToolCard&) const = default;
};

class ToolCardListModel final : public KeyedListModel<ToolCard> {
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, IconRole, ConfigPathRole, IsSelectedRole, HasMCPRole, HasSkillsRole,
                InstallingRole, FailureRole };
    using KeyedListModel::KeyedListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const ToolCard& card, int role) const override;
};

struct CustomMCPRow {
    int id = 0;  // the row's position
    QString name;
    QString command;
    bool enabled = false;
    bool operator==(const CustomMCPRow&) const = default;
};

class CustomMCPListModel final : public KeyedListModel<CustomMCPRow> {
public:
    enum Role { NameRole = Qt::UserRole + 1, CommandRole, EnabledRole };
    using KeyedListModel::KeyedListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const CustomMCPRow& row, int role) const override;
};

}  // namespace varnel
