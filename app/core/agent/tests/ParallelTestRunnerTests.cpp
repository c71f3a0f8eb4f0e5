#include "core/agent/ParallelTestRunner.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace varnel {
namespace {

using Status = ParallelTestRunner::Status;

TEST(ParallelTestRunnerTest, StatusesReadOnlyTheirExactRawValues) {
    for (auto status : ParallelTestRunner::DeviceResult::kAllStatuses) {
        EXPECT_EQ(parallelStatusFromRaw(rawValue(status)), status);
        EXPECT_EQ(std::hash<Status>{}(status), std::hash<std::string_view>{}(rawValue(status)));
    }
    EXPECT_EQ(rawValue(Status::error), "error");
    for (const char* text : {"Pass", "PASS", "", " pass", "pass ", "passed", "errors", "0"})
        EXPECT_FALSE(parallelStatusFromRaw(text)) << '"' << text << '"';
    std::unordered_set<Status> set{Status::pass, Status::pass, Status::fail};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ParallelTestRunnerTest, ARecordStartsPendingAndChangesAreTold) {
    ParallelTestRunner::DeviceResult first("iPhone 15", "UDID-1");
    ParallelTestRunner::DeviceResult second("Pixel 8", "emulator-5554");
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.status, Status::pending);
    EXPECT_EQ(first.passed + first.failed + first.total + first.duration, 0);
    EXPECT_FALSE(first.error);

    ParallelTestRunner runner;
    std::vector<ParallelTestRunner::Field> told;
    runner.changed.connect([&](ParallelTestRunner::Field field) { told.push_back(field); });
    runner.setRunning(true);
    runner.setRunning(true);
    runner.setDeviceResults({first, second});
    runner.setOverallStatus("Running on 2 devices");
    EXPECT_EQ(told, (std::vector{ParallelTestRunner::Field::isRunning, ParallelTestRunner::Field::deviceResults,
                                 ParallelTestRunner::Field::overallStatus}));
    EXPECT_EQ(runner.deviceResults()[1].udid, "emulator-5554");
}

}  // namespace
}  // namespace varnel
