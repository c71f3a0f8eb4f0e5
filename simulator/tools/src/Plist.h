#pragma once

// The XML property-list form the stand-in `simctl listapps` writes and the stand-in
// `plutil -convert json` reads: dict, array, key, string, integer, real, true and false.

#include "common/JsonCoding.h"
#include "common/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace simkit::tools {

std::string toXmlPlist(const tessik::json::Json& value);
// Nesting beyond 512 or anything outside the subset is an error.
tessik::Result<tessik::json::Json> fromXmlPlist(std::string_view text);

// `plutil -convert json -o - -`: standard input to compact JSON on standard output.
int runPlutil(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace simkit::tools
