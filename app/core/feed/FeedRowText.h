#pragma once

// The texts, symbols and accents of the single-item feed rows: setup progress in
// everyday words, and the generic row's look and detail.

#include "core/model/DsColor.h"
#include "core/model/FeedItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnel::SetupText {

// "Pre-warming simulator..." reads "Getting ready"; an unknown title stays as it is.
std::string friendlyTitle(std::string_view title);
// None without a detail; otherwise the detail in everyday words, the device and mode
// prefixes reworded or dropped.
std::optional<std::string> friendlyDetail(const std::optional<std::string>& detail);
// The symbol of the row's badge, from the title in any letter case.
std::string iconForSetup(std::string_view title);

}  // namespace varnel::SetupText

namespace varnel::AgentRowText {

struct Look {
    DsColor accent;
    std::string symbol;
    bool operator==(const Look&) const = default;
};
Look lookFor(FeedItemType type);

// The detail line: a leading "@@tool@@" head is dropped (and spaces and tabs around the
// rest); none when nothing is left to show, and such a row cannot expand.
std::optional<std::string> detailLine(const std::optional<std::string>& detail);

}  // namespace varnel::AgentRowText
