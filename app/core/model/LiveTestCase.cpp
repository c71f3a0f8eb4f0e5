/*
 * Turns a live test case's status into its raw text and back. The reverse lookup compares against
 * rawValue, so the switch alone spells the texts, and a status missing from kAllTCStatuses would
 * never be recognised.
 */
#include "core/model/LiveTestCase.h"

namespace varnel {

std::string_view rawValue(TCStatus status) {
    switch (status) {
        case TCStatus::pending: return "pending";
        case TCStatus::running: return "running";
        case TCStatus::pass: return "pass";
        case TCStatus::fail: return "fail";
        case TCStatus::warn: return "warn";
        case TCStatus::skip: return "skip";
    }
    return "pending";
}

std::optional<TCStatus> tcStatusFromRaw(std::string_view text) {
    for (TCStatus status : kAllTCStatuses)
        if (rawValue(status) == text) return status;
    return std::nullopt;
}

}  // namespace varnel
