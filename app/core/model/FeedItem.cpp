/*
 * Builds feed entries and maps their kinds to and from text. One table serves both directions, so
 * a name that was written reads back as the same kind. The factory and the image-free copy both go
 * through the public constructor, which draws a new id and the current time, and then overwrite
 * what must differ.
 */
#include "core/model/FeedItem.h"

#include <utility>

namespace varnel {

namespace {
// A kind without a row here would be written as "agentText" and its own name would not be read
// back.
constexpr std::pair<FeedItemType, std::string_view> kTypeNames[] = {
    {FeedItemType::setup, "setup"},           {FeedItemType::thinking, "thinking"},
    {FeedItemType::agentText, "agentText"},   {FeedItemType::toolCall, "toolCall"},
    {FeedItemType::toolResult, "toolResult"}, {FeedItemType::screenshot, "screenshot"},
    {FeedItemType::error, "error"},           {FeedItemType::complete, "complete"},
};
}  // namespace

std::string_view feedItemTypeName(FeedItemType type) {
    for (auto [known, name] : kTypeNames)
        if (known == type) return name;
    return "agentText";
}

std::optional<FeedItemType> feedItemTypeNamed(std::string_view name) {
    for (auto [type, known] : kTypeNames)
        if (known == name) return type;
    return std::nullopt;
}

FeedItem::FeedItem(FeedItemType type, std::string title, std::optional<std::string> detail,
                   std::optional<std::string> image)
    : imageBase64(std::move(image)),
      id_(tessik::Uuid::random()),
      timestamp_(tessik::Date::now()),
      type_(type),
      title_(std::move(title)),
      detail_(std::move(detail)) {}

FeedItem FeedItem::at(tessik::Date timestamp, FeedItemType type, std::string title,
                      std::optional<std::string> detail) {
    FeedItem item(type, std::move(title), std::move(detail));
    item.timestamp_ = timestamp;
    return item;
}

FeedItem FeedItem::withoutImage() const {
    // Built field by field: copying first would copy the image too.
    FeedItem copy = at(timestamp_, type_, title_, detail_);
    // at() has just drawn a fresh id; without this line the copy would be a different entry.
    copy.id_ = id_;
    return copy;
}

}  // namespace varnel
