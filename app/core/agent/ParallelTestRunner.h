#pragma once

// The state of one test plan run on several devices side by side: the run's flag, one result
// record per device and the overall status text. Only the records: nothing in the application
// starts such a run yet, so there is no `run` operation.

#include "core/model/FeedItem.h"
#include "core/platform/Signal.h"

#include "common/Uuid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel {

class ParallelTestRunner {
public:
    struct DeviceResult {
        enum class Status { pending, running, pass, fail, error };
        static constexpr std::array kAllStatuses{Status::pending, Status::running, Status::pass, Status::fail,
                                                 Status::error};

        tessik::Uuid id = tessik::Uuid::random();
        std::string deviceName;
        std::string udid;
        Status status = Status::pending;
        std::int64_t passed = 0;
        std::int64_t failed = 0;
        std::int64_t total = 0;
        std::int64_t duration = 0;  // whole seconds
        std::vector<FeedItem> feedItems;
        std::optional<std::string> error;  // the failure message of this device's run

        DeviceResult(std::string name, std::string identifier) : deviceName(std::move(name)), udid(std::move(identifier)) {}
    };
    using Status = DeviceResult::Status;

    enum class Field { isRunning, deviceResults, overallStatus };

    bool isRunning() const { return isRunning_; }
    const std::vector<DeviceResult>& deviceResults() const { return deviceResults_; }
    const std::string& overallStatus() const { return overallStatus_; }

    void setRunning(bool value);
    void setDeviceResults(std::vector<DeviceResult> value);
    void setOverallStatus(std::string value);

    // Told on the owner's thread after a property changed.
    Signal<Field> changed;

private:
    bool isRunning_ = false;
    std::vector<DeviceResult> deviceResults_;
    std::string overallStatus_;
};

std::string_view rawValue(ParallelTestRunner::Status status);
// Exactly one of the five raw values (case-sensitive); anything else gives none.
std::optional<ParallelTestRunner::Status> parallelStatusFromRaw(std::string_view text);

}  // namespace varnel

// A status hashes as its raw value.
template <>
struct std::hash<varnel::ParallelTestRunner::Status> {
    std::size_t operator()(varnel::ParallelTestRunner::Status status) const noexcept {
        return std::hash<std::string_view>{}(varnel::rawValue(status));
    }
};
