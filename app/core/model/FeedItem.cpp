#include "core/model/FeedItem.h"

namespace varnel {

FeedItem::FeedItem(FeedItemType type, std::string title, std::optional<std::string> detail,
                   std::optional<std::string> image)
    : imageBase64(std::move(image)),
      id_(tessik::Uuid::random()),
      timestamp_(tessik::Date::now()),
      type_(type),
      title_(std::move(title)),
      detail_(std::move(detail)) {}

FeedItem FeedItem::withoutImage() const {
    FeedItem copy = *this;
    copy.imageBase64.reset();
    return copy;
}

}  // namespace varnel
