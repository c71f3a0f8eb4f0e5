#include "common/JsonCoding.h"

#include <gtest/gtest.h>

namespace tessik::json {
namespace {

TEST(JsonCoding, Smoke) { EXPECT_EQ(dumpCompact(Json{{"a", "b/c"}}), R"({"a":"b\/c"})"); }

}  // namespace
}  // namespace tessik::json
