#pragma once

// A test case recognised in the agent's text during a run; its status changes as the run goes.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// Statuses of a live test case; the raw value equals the name.
enum class TCStatus { pending, running, pass, fail, warn, skip };
inline constexpr std::array kAllTCStatuses{TCStatus::pending, TCStatus::running, TCStatus::pass,
                                          TCStatus::fail,    TCStatus::warn,    TCStatus::skip};

std::string_view rawValue(TCStatus status);
// Exact, case-sensitive: "pass" gives pass; "Pass" or "" give none.
std::optional<TCStatus> tcStatusFromRaw(std::string_view text);

struct LiveTestCase {
    std::string id;           // the label as the agent wrote it, such as "TC1"
    std::string description;  // the text after the label, trimmed
    TCStatus status = TCStatus::pending;
    std::optional<std::string> screenshotPath;
};

}  // namespace varnel
