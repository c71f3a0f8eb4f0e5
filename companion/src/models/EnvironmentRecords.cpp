/*
 * Gives environments and URL match patterns their equality, hashing and JSON form. Equality treats
 * texts as Unicode, so a composed and a decomposed "é" are the same, and the hashes are built from
 * normalized texts to agree with it. A field added to a record therefore belongs in its
 * operator==, its hash and both JSON functions. JSON carries the texts as they are stored, without
 * normalizing them.
 */
#include "companion/models/EnvironmentRecords.h"

#include "CanonicalText.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>

namespace tessik::companion {

// The ids are compared first, which avoids text work for different environments. Passing both end
// iterators to std::equal makes lists of different lengths unequal, and the order of the URLs
// counts.
bool TransferableEnvironment::operator==(const TransferableEnvironment& other) const {
    return id == other.id && canonicallyEqual(name, other.name) &&
           std::equal(baseURLs.begin(), baseURLs.end(), other.baseURLs.begin(), other.baseURLs.end(),
                      [](const std::string& a, const std::string& b) { return canonicallyEqual(a, b); }) &&
           canonicallyEqual(notes, other.notes);
}

// Only canonical equivalence is ignored; a difference in case, such as "Exact" and "exact", still
// makes two patterns unequal.
bool TransferableURLMatchPattern::operator==(const TransferableURLMatchPattern& other) const {
    return canonicallyEqual(mode, other.mode) && canonicallyEqual(pattern, other.pattern);
}

void TransferableEnvironment::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id).field("name", name).field("baseURLs", baseURLs).field("notes", notes);
}

TransferableEnvironment TransferableEnvironment::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .name = reader.required<std::string>("name"),
        .baseURLs = reader.required<std::vector<std::string>>("baseURLs"),
        .notes = reader.required<std::string>("notes"),
    };
}

void TransferableURLMatchPattern::toJson(json::ObjectWriter& writer) const {
    writer.field("mode", mode).field("pattern", pattern);
}

TransferableURLMatchPattern TransferableURLMatchPattern::fromJson(const json::ObjectReader& reader) {
    // The mode is read as free text, so a value unknown to the receiver still decodes and has to
    // be dealt with where the pattern is used.
    return {
        .mode = reader.required<std::string>("mode"),
        .pattern = reader.required<std::string>("pattern"),
    };
}

}  // namespace tessik::companion

// Texts are hashed in their canonical form, so equal records hash alike.
using tessik::companion::canonicalText;

std::size_t std::hash<tessik::companion::TransferableEnvironment>::operator()(
    const tessik::companion::TransferableEnvironment& environment) const noexcept {
    // hash_combine depends on order, so the same URLs in another order normally give another hash,
    // in line with operator==.
    std::size_t seed = 0;
    boost::hash_combine(seed, std::hash<tessik::Uuid>{}(environment.id));
    boost::hash_combine(seed, canonicalText(environment.name));
    // The count first, so ["a", "b"] + "" and ["a"] + "b" feed different sequences.
    boost::hash_combine(seed, environment.baseURLs.size());
    for (const auto& url : environment.baseURLs) boost::hash_combine(seed, canonicalText(url));
    boost::hash_combine(seed, canonicalText(environment.notes));
    return seed;
}

std::size_t std::hash<tessik::companion::TransferableURLMatchPattern>::operator()(
    const tessik::companion::TransferableURLMatchPattern& pattern) const noexcept {
    // Both texts must be normalized here, because operator== accepts equivalent spellings in mode
    // as well as in pattern.
    std::size_t seed = 0;
    boost::hash_combine(seed, canonicalText(pattern.mode));
    boost::hash_combine(seed, canonicalText(pattern.pattern));
    return seed;
}
