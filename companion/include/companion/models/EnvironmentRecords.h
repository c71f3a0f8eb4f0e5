#pragma once

// The app's switchable back-end environments and the URL patterns rules match by.
// These two are value-like: they define equality and a hash; every other record is told
// apart by its `id` alone. Texts compare as Unicode text: canonically equivalent texts
// (a precomposed "é" and "e" with a combining accent) are equal and hash alike.

#include "common/JsonCoding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tessik::companion {

// One named back-end environment; a switch-environment command names it by `id`.
struct TransferableEnvironment {
    Uuid id;
    std::string name;
    std::vector<std::string> baseURLs;  // in the peer's order, which takes part in equality
    std::string notes;

    // Compares id, name, base URLs (same length, equal at every position) and notes.
    bool operator==(const TransferableEnvironment& other) const;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableEnvironment fromJson(const json::ObjectReader& reader);
};

// Which request URLs a rule applies to. `mode` has no fixed vocabulary here.
struct TransferableURLMatchPattern {
    std::string mode;
    std::string pattern;

    bool operator==(const TransferableURLMatchPattern& other) const;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableURLMatchPattern fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion

// Feeds id, name, the number of base URLs and each of them in order, then notes.
template <>
struct std::hash<tessik::companion::TransferableEnvironment> {
    std::size_t operator()(const tessik::companion::TransferableEnvironment& environment) const noexcept;
};

// Feeds mode, then pattern.
template <>
struct std::hash<tessik::companion::TransferableURLMatchPattern> {
    std::size_t operator()(const tessik::companion::TransferableURLMatchPattern& pattern) const noexcept;
};
