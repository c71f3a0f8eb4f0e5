#pragma once

// The activity log's compact form: one small coloured chip per recent feed item.

#include "core/model/DsColor.h"
#include "core/model/FeedItem.h"

#include <cstddef>
#include <string>

namespace varnel::CompactLog {

// How many of the newest items the strip shows.
inline constexpr std::size_t kChipCount = 8;

DsColor compactLogColor(FeedItemType type);
// A word or two per item: "Thinking", "Done", the tool's activity, the start of a text.
std::string compactLogText(const FeedItem& item);

}  // namespace varnel::CompactLog
