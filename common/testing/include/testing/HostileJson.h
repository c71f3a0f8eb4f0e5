#pragma once

// JSON texts a hostile peer would send, for the tests of every reader.

#include <cstddef>
#include <string>

namespace tessik::testing {

// `[[…]]`: `depth` arrays, one inside the other.
inline std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `{"a":[[…]],"b":0}` with `depth` levels in all (the object included).
inline std::string deeplyNested(std::size_t depth) {
    std::string text = "{\"a\":";
    text.append(depth - 1, '[');
    text.append(depth - 1, ']');
    text += ",\"b\":0}";
    return text;
}

// `[{},{},...]`: `count` empty objects, three bytes each.
inline std::string manyEmptyObjects(std::size_t count) {
    std::string text = "[";
    text.reserve(3 * count + 1);
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
    return text + "]";
}

// `{<prefix>,"k0":1,"k1":1,…}`: an object padded with `count` members nobody reads.
inline std::string widened(const std::string& object, std::size_t count) {
    std::string text = object.substr(0, object.size() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (text.size() > 1) text += ',';
        text += "\"k" + std::to_string(i) + "\":1";
    }
    return text + '}';
}

}  // namespace tessik::testing
