#include "Axe.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace simkit::tools {
namespace {

// Like the real tool, the stand-in reads "--name=value" and takes every word after "--"
// as a value, so a value that starts with "-" can be passed without being an option.
// An unknown simulator stops each command right after its arguments were understood.
TEST(AxeArgumentsTest, ValuesThatStartWithADashCanBePassedAsValues)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"type", "--udid", "NOPE", "--", "--help"}, "Error: Simulator with UDID NOPE not found\n"},
        {{"type", "--udid", "NOPE", "--", "-5"}, "Error: Simulator with UDID NOPE not found\n"},
        {{"tap", "--udid", "NOPE", "--label=--udid"}, "Error: Simulator with UDID NOPE not found\n"},
        {{"tap", "--udid=NOPE", "--id=-x"}, "Error: Simulator with UDID NOPE not found\n"},
        // The plain form reads such a value as an option.
        {{"type", "--help", "--udid", "NOPE"}, "Error: --udid is required\n"},
    };
    tessik::testing::TemporaryDirectory state;
    ::setenv("SIMKIT_STATE_DIR", state.path().c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        std::ostringstream out, err;
        EXPECT_EQ(runAxe(c.arguments, out, err), 1);
        EXPECT_EQ(err.str(), c.error);
    }
    ::unsetenv("SIMKIT_STATE_DIR");
}

}  // namespace
}  // namespace simkit::tools
