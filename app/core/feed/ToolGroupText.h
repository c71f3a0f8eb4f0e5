#pragma once

// The texts of a tool-group row: which kind of tool a run of calls and results uses, a
// one-line summary of what the agent is doing, and a short name and detail per member.
// The member names are the feed's own table, not the agent runner's activity texts.

#include "core/model/DsColor.h"
#include "core/model/FeedItem.h"

#include <span>
#include <string>
#include <string_view>

namespace varnel::ToolGroupText {

struct Provider {
    std::string name;
    std::string icon;
    DsColor color;
    bool operator==(const Provider&) const = default;
};

// The call titles joined without separator (results ignored).
std::string toolNames(std::span<const FeedItem> items);
// What the calls are doing ("Reading the screen"), "Working on it..." without calls.
std::string summary(std::span<const FeedItem> items);
// The summary as the header shows it: without "via Tessik" and "from Tessik".
std::string headerSummary(std::string_view summary);

// Whether a group's tools may still be at work: only the feed's last row can be, while a run
// or a follow-up goes on.
enum class GroupState { working, over };
GroupState groupState(bool isLastRow, bool runGoesOn);
// The kind of tool the calls use. A badge naming work in progress ("Working", "Tapping",
// "Loading tools") says how it ended once the group is over, so a finished run shows none.
Provider provider(std::span<const FeedItem> items, GroupState state);

std::string friendlyToolName(std::string_view title);
// One line: without the "@@tool@@" head and the tool-search words, cut to 60 characters.
std::string friendlyToolDetail(std::string_view detail);

}  // namespace varnel::ToolGroupText
