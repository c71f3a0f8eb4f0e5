#pragma once

// A feed item's type, title and detail as one comparable value, for tests that check what a
// runner or mapper emitted (ids and times differ on every run).

#include "core/model/FeedItem.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace varnel::testing {

struct Item {
    FeedItemType type;
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const Item&) const = default;
};

inline Item fieldsOf(const FeedItem& item) { return {item.type(), item.title(), item.detail()}; }

inline std::vector<Item> fieldsOf(const std::vector<FeedItem>& items) {
    std::vector<Item> out;
    for (const auto& item : items) out.push_back(fieldsOf(item));
    return out;
}

inline std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << static_cast<int>(item.type) << " " << item.title << " / " << item.detail.value_or("<none>");
}

}  // namespace varnel::testing
