#include "core/library/TestHistoryStore.h"

#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/FileQuarantine.h"

namespace varnel {

namespace {
// 500 records are far below this; anything larger is not a history we wrote.
constexpr std::size_t kMaxHistoryFileBytes = 64 * 1024 * 1024;
}  // namespace

std::filesystem::path TestHistoryStore::defaultLocation() { return AppPaths::varnelDir() / "test_history.json"; }

TestHistoryStore::TestHistoryStore(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    load();
}

void TestHistoryStore::load() {
    auto content = readWholeFile(file_, kMaxHistoryFileBytes);
    if (!content) {
        const auto& code = content.error().code;
        if (code == "read") writable_ = false;  // there, but unreadable: never write over it
        if (code == "too-large") writable_ = moveAside(file_);
        return;
    }
    auto runs = decodeRuns(*content, skipped_);
    if (!runs) {
        writable_ = moveAside(file_);
        return;
    }
    runs_ = std::move(*runs);
    if (skipped_ > 0) {
        std::error_code error;
        std::filesystem::copy_file(file_, quarantinePath(file_), error);
        writable_ = !error;
    }
}

std::optional<std::vector<TestRun>> TestHistoryStore::decodeRuns(std::string_view text, std::size_t& skipped) {
    auto json = tessik::json::parse(text);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<TestRun> runs;
    for (const auto& record : *json) {
        try {
            runs.push_back(TestRun::fromJson(tessik::json::ObjectReader(record)));
        } catch (const tessik::json::DecodeError&) {
            ++skipped;
        }
    }
    return runs;
}

const TestRun& TestHistoryStore::record(RunSummary summary) {
    runs_.insert(runs_.begin(), TestRun{tessik::Uuid::random(), std::move(summary.testName),
                                        std::move(summary.testPlan), tessik::Date::now(), summary.duration,
                                        summary.passed, summary.failed, summary.total, std::move(summary.model),
                                        std::move(summary.mode), std::move(summary.bundleId)});
    if (runs_.size() > kMaxRuns) runs_.resize(kMaxRuns);
    save();
    changed.emit();
    return runs_.front();
}

void TestHistoryStore::save() {
    if (!writable_) return;
    try {
        auto json = tessik::json::encode(runs_);
        (void)writeFileAtomically(file_, json.dump(2, ' ', false, tessik::json::Json::error_handler_t::replace));
    } catch (const tessik::json::EncodeError&) {
        // Nothing to write; the runs stay in memory.
    }
}

}  // namespace varnel
