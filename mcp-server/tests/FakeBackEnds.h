/*
 * Stands in for the device bridge, probe client and tool handlers, returning canned answers that
 * tests can adjust through public fields. Calls that act are written as text to a CallLog the
 * fakes share, so the order across different back ends can be checked; plain state queries leave
 * no entry. FakeBackEnds ties the log and the fakes together and hands them out as ToolServices.
 */
#pragma once

// Doubles of the back ends the tools run against. Each writes one line per call into a
// shared log, so tests can see what ran, with which arguments, and in which order.

#include "calls/Arguments.h"
#include "calls/DeviceBridge.h"
#include "calls/ProbeClient.h"
#include "calls/SimulatorToolHandler.h"
#include "calls/ToolHandler.h"
#include "calls/ToolServices.h"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tessik::mcp::testing {

// Keeps entries in the order they were added. A mutex guards them, so code under test may log from
// one thread while the test waits or reads on another.
class CallLog {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    // Returns a copy, so the test can inspect it while further calls are being logged.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Later waitForCount calls count from zero again, which lets a test drop the entries of its
    // setup.
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }
    // Waits (bounded) until `count` entries are there.
    bool waitForCount(std::size_t count) {
        // The count is checked before sleeping, so entries already there return at once; false
        // means five seconds passed with too few. Extra entries also satisfy it, so an exact count
        // needs a check of entries().
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return entries_.size() >= count; });
    }

private:
    // Mutable so that the const entries() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// Makes an absent optional visible in the log: a tap given only the label OK logs "tap x=- y=-
// label=OK id=- postDelay=-".
template <typename T>
std::string describe(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : "-";
}

// Text-returning actions answer "bridge: " plus their log entry, so a test can tell from the reply
// alone that the bridge was reached and with what.
class FakeBridge : public DeviceBridge {
public:
    explicit FakeBridge(CallLog& log) : log_(log) {}

    bool androidMode = false;
    bool axeAvailable = true;
    std::optional<std::string> defaultBundleId;
    std::optional<std::string> defaultSimulatorId;
    // listSimulators() hands this back unchanged; nullopt plays a listing that gives no result.
    std::optional<std::string> simulatorList = R"({"devices":{}})";
    ToolOutput screenshotOutput{"bridge screenshot", "QUJD"};

    // The four state queries aren't logged, so expected logs don't depend on how often the code
    // under test asks.
    bool isAndroidMode() const override { return androidMode; }
    bool isAxeAvailable() const override { return axeAvailable; }
    std::optional<std::string> bundleId() const override { return defaultBundleId; }
    std::optional<std::string> simulatorId() const override { return defaultSimulatorId; }
    std::string setDefaults(const Arguments& args) override {
        return record("setDefaults " + json::dumpCompact(args.json()));
    }
    std::string showDefaults() const override { return record("showDefaults"); }
    std::string tap(const TapRequest& r) override {
        return record(fmt::format("tap x={} y={} label={} id={} postDelay={}", describe(r.x), describe(r.y),
                                  describe(r.label), describe(r.id), describe(r.postDelay)));
    }
    std::string swipe(const SwipeRequest& r) override {
        return record(fmt::format("swipe {},{} -> {},{} duration={}", r.startX, r.startY, r.endX, r.endY,
                                  describe(r.duration)));
    }
    std::string button(const std::string& name, std::optional<double> duration) override {
        return record(fmt::format("button {} duration={}", name, describe(duration)));
    }
    std::string touch(const TouchRequest& r) override {
        return record(fmt::format("touch {},{} down={} up={} delay={}", r.x, r.y, r.down, r.up, describe(r.delay)));
    }
    std::string adbType(const std::string& text) override { return record("adbType '" + text + "'"); }
    std::string typeText(const std::string& text) override { return record("typeText '" + text + "'"); }
    std::optional<std::string> listSimulators() override {
        // The reply text from record() is dropped here, as the caller gets simulatorList instead.
        record("listSimulators");
        return simulatorList;
    }
    ToolOutput screenshot() override {
        record("screenshot");
        return screenshotOutput;
    }

private:
    // Const because showDefaults() is const; it can still write, as the log is held by reference
    // and isn't part of this object's own state.
    std::string record(std::string entry) const {
        log_.add(entry);
        return "bridge: " + entry;
    }
    CallLog& log_;
};

class FakeClient : public ProbeClient {
public:
    explicit FakeClient(CallLog& log) : log_(log) {}

    ToolOutput screenshotOutput{"Screenshot of Home", "UE5H"};

    // Set by the test alone: neither startBrowsing() nor waitForConnection() changes it, so a wait
    // that ends without a connection is the default.
    bool connected = false;

    void startBrowsing() override { log_.add("startBrowsing"); }
    bool isConnected() const override { return connected; }
    // Returns immediately and only records the timeout, so tests can check the chosen duration
    // without spending it.
    void waitForConnection(std::chrono::milliseconds timeout) override {
        log_.add(fmt::format("waitForConnection {}ms", timeout.count()));
    }
    ToolOutput requestScreenshot(std::chrono::milliseconds timeout) override {
        log_.add(fmt::format("requestScreenshot {}ms", timeout.count()));
        return screenshotOutput;
    }

private:
    CallLog& log_;
};

class FakeToolHandler : public ToolHandler {
public:
    explicit FakeToolHandler(CallLog& log) : log_(log) {}

    std::string call(const std::string& tool, const Arguments& args,
                     const std::optional<std::string>& bundleId) override {
        // Logs the arguments as compact JSON and the bundle id passed beside them, with "-" when
        // there is none; the reply names only the tool.
        log_.add(fmt::format("handler {} {} bundleId={}", tool, json::dumpCompact(args.json()), describe(bundleId)));
        return "handler: " + tool;
    }

private:
    CallLog& log_;
};

class FakeSimulatorTools : public SimulatorToolHandler {
public:
    explicit FakeSimulatorTools(CallLog& log) : log_(log) {}

    std::string handleSimulatorTool(const std::string& name, const Arguments& args) override {
        log_.add(fmt::format("simulatorTool {} {}", name, json::dumpCompact(args.json())));
        return "simulator: " + name;
    }

private:
    CallLog& log_;
};

// Every back end present, all writing to one log.
struct FakeBackEnds {
    // Must stay the first member: members are initialised in declaration order, and each fake
    // below takes a reference to it.
    CallLog log;
    FakeBridge bridge{log};
    FakeClient client{log};
    FakeToolHandler toolHandler{log};
    FakeSimulatorTools simulatorTools{log};

    // The result points into this object, so it must outlive whatever uses the services.
    ToolServices services() {
        return {.client = &client, .bridge = &bridge, .toolHandler = &toolHandler, .simulatorTools = &simulatorTools};
    }
};

}  // namespace tessik::mcp::testing
