#pragma once

// One entry of the live feed. Identified by `id` (new for every item made); it has no
// equality and is never stored or sent as such.

#include "common/Date.h"
#include "common/Uuid.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnel {

enum class FeedItemType { setup, thinking, agentText, toolCall, toolResult, screenshot, error, complete };

// The kind's name as transcripts, logs and the views write it ("toolCall"), and back.
std::string_view feedItemTypeName(FeedItemType type);
std::optional<FeedItemType> feedItemTypeNamed(std::string_view name);

// Titles other parts look for, compared exactly.
inline constexpr char kSessionIdTitle[] = "session_id";  // setup: detail is the agent session id
inline constexpr char kStoppedTitle[] = "Stopped";       // error: the user stopped the run
inline constexpr char kFinalReportTitle[] = "Final Report";  // complete: detail is the report text

class FeedItem {
public:
    // A new item: a fresh id and the current time.
    FeedItem(FeedItemType type, std::string title, std::optional<std::string> detail = std::nullopt,
             std::optional<std::string> imageBase64 = std::nullopt);

    const tessik::Uuid& id() const { return id_; }
    tessik::Date timestamp() const { return timestamp_; }
    FeedItemType type() const { return type_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& detail() const { return detail_; }

    // The only field that may change after creation.
    std::optional<std::string> imageBase64;

    // A new item stamped with a given time (replayed transcripts, fixtures).
    static FeedItem at(tessik::Date timestamp, FeedItemType type, std::string title,
                       std::optional<std::string> detail = std::nullopt);

    // The same entry (id and time kept) without its image, as the feed keeps it.
    FeedItem withoutImage() const;

private:
    tessik::Uuid id_;
    tessik::Date timestamp_;
    FeedItemType type_;
    std::string title_;
    std::optional<std::string> detail_;
};

}  // namespace varnel
