/*
 * Converts a QA item with its outcome to and from JSON, keeping priority and status as plain text
 * without checking their values.
 */
#include "companion/models/QARecords.h"

namespace tessik::companion {

void TransferableQAResult::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("title", title)
        .field("notes", notes)
        .field("priority", priority)
        .field("endpoints", endpoints)
        .field("status", status)
        .field("failNotes", failNotes)
        .field("attachedRequestIds", attachedRequestIds);
}

// Nothing is optional: failNotes must be present for an item that did not fail, and
// attachedRequestIds for one without requests, where an empty list does the job.
TransferableQAResult TransferableQAResult::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .title = reader.required<std::string>("title"),
        .notes = reader.required<std::string>("notes"),
        .priority = reader.required<std::string>("priority"),
        .endpoints = reader.required<std::vector<std::string>>("endpoints"),
        .status = reader.required<std::string>("status"),
        .failNotes = reader.required<std::string>("failNotes"),
        .attachedRequestIds = reader.required<std::vector<Uuid>>("attachedRequestIds"),
    };
}

}  // namespace tessik::companion
