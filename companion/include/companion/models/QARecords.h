#pragma once

#include "common/JsonCoding.h"

#include <string>
#include <vector>

namespace tessik::companion {

// One item of the app's QA checklist with its current verdict, identified by `id`.
// `status`, `failNotes` and `attachedRequestIds` change as the item is judged.
struct TransferableQAResult {
    Uuid id;
    std::string title;
    std::string notes;
    std::string priority;  // free text
    std::vector<std::string> endpoints;
    // "PASSED" or "FAILED"; any other text, the empty one included, means not judged yet.
    std::string status;
    std::string failNotes;
    std::vector<Uuid> attachedRequestIds;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableQAResult fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
