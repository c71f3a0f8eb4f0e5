/*
 * Keeps HTTP header fields as a list in insertion order, with names matched without regard to
 * ASCII case. set(), add() and remove() look a name up through find() first, so it occurs at most
 * once and keeps the spelling it was first stored with.
 */
#include "simkit/net/HeaderFields.h"

#include "common/Text.h"

#include <algorithm>

namespace simkit::net {
namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return tessik::asciiEqualIgnoringCase(a, b);
}

}  // namespace

HeaderFields::HeaderFields(std::initializer_list<Field> fields)
{
    // Goes through set(), so of two entries whose names differ only in case the later value wins.
    for (const auto& [name, value] : fields)
        set(name, value);
}

std::vector<HeaderFields::Field>::const_iterator HeaderFields::find(std::string_view name) const
{
    return std::find_if(fields_.begin(), fields_.end(), [&](const Field& field) { return sameName(field.first, name); });
}

std::vector<HeaderFields::Field>::iterator HeaderFields::find(std::string_view name)
{
    return std::find_if(fields_.begin(), fields_.end(), [&](const Field& field) { return sameName(field.first, name); });
}

void HeaderFields::set(std::string_view name, std::string value)
{
    if (auto it = find(name); it != fields_.end())
        it->second = std::move(value);
    else
        fields_.emplace_back(std::string(name), std::move(value));
}

// Joins a repeated field onto the existing value: adding "a" and then "b" under one name gives "a,
// b".
void HeaderFields::add(std::string_view name, std::string_view value)
{
    if (auto it = find(name); it != fields_.end())
        it->second.append(", ").append(value);
    else
        fields_.emplace_back(std::string(name), std::string(value));
}

void HeaderFields::remove(std::string_view name)
{
    if (auto it = find(name); it != fields_.end())
        fields_.erase(it);
}

std::optional<std::string> HeaderFields::value(std::string_view name) const
{
    if (auto it = find(name); it != fields_.end())
        return it->second;
    return std::nullopt;
}

// The map compares names by exact case, yet no field is lost, since the list holds no two names
// that differ only in case.
std::map<std::string, std::string> HeaderFields::toMap() const
{
    return {fields_.begin(), fields_.end()};
}

}  // namespace simkit::net
