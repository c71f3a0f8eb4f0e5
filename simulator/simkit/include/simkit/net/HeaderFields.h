#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simkit::net {

// HTTP header fields: names compare without regard to case and keep the case they were
// first given; one value per name, in the order names were first set.
class HeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    HeaderFields() = default;
    HeaderFields(std::initializer_list<Field> fields);

    // Replaces the value of `name`, or adds it.
    void set(std::string_view name, std::string value);
    // Appends to the value of `name` after ", ", or adds it.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != fields_.end(); }

    bool isEmpty() const { return fields_.empty(); }
    std::size_t size() const { return fields_.size(); }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }
    std::map<std::string, std::string> toMap() const;

    bool operator==(const HeaderFields&) const = default;

private:
    std::vector<Field>::const_iterator find(std::string_view name) const;
    std::vector<Field>::iterator find(std::string_view name);

    std::vector<Field> fields_;
};

}  // namespace simkit::net
