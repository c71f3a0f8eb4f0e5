/*
 * Stores the run's state and signals changes, and converts statuses to and from text. Setters
 * store the value before emitting, so a listener reads the new one.
 */
#include "core/agent/ParallelTestRunner.h"

#include <utility>

namespace varnel {

void ParallelTestRunner::setRunning(bool value) {
    if (isRunning_ == value) return;
    isRunning_ = value;
    changed.emit(Field::isRunning);
}

void ParallelTestRunner::setDeviceResults(std::vector<DeviceResult> value) {
    // Emits even for an equal list, unlike the other two setters, which compare first.
    deviceResults_ = std::move(value);
    changed.emit(Field::deviceResults);
}

void ParallelTestRunner::setOverallStatus(std::string value) {
    if (overallStatus_ == value) return;
    overallStatus_ = std::move(value);
    changed.emit(Field::overallStatus);
}

std::string_view rawValue(ParallelTestRunner::Status status) {
    using Status = ParallelTestRunner::Status;
    switch (status) {
    case Status::pending: return "pending";
    case Status::running: return "running";
    case Status::pass: return "pass";
    case Status::fail: return "fail";
    case Status::error: return "error";
    }
    return "pending";
}

std::optional<ParallelTestRunner::Status> parallelStatusFromRaw(std::string_view text) {
    // Searching through rawValue keeps both directions in step, provided a new status is also
    // added to kAllStatuses.
    for (auto status : ParallelTestRunner::DeviceResult::kAllStatuses)
        if (rawValue(status) == text) return status;
    return std::nullopt;
}

}  // namespace varnel
