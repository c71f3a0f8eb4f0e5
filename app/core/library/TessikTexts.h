#pragma once

// The answers of TessikMCP's tools tessik_get_recorded_flows and tessik_get_qa_checklist,
// written for people, read back into records. Both readers are tolerant: lines they do not
// know are skipped, and a text without a block (the server's "Tessik not connected" or its
// no-data sentences) gives an empty list. Pure.
//
// A block starts at a header, a line holding a bracketed id of hexadecimal digits (and
// hyphens), at least eight of them, as the server writes its ids. Record ids are those ids
// when they are whole UUIDs and fresh random ones otherwise.

#include "core/model/LibraryRecords.h"

#include <string_view>
#include <vector>

namespace varnel {

// "[<id>] <name> (<n> steps)" headers, an optional "Description: ..." line, and step lines
// "<number>. ..." (any number, 10 and above too), each kept trimmed.
std::vector<TessikFlowRef> parseFlowsText(std::string_view text);

// "<mark> [<id>] <title> — <status>" headers with "Notes:", "Endpoints:" and further lines;
// a later line of the item holding "HIGH" raises its priority.
std::vector<TessikQAItem> parseQAText(std::string_view text);

}  // namespace varnel
