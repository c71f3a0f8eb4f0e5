/*
 * Keeps a directory of small JSON files, one per advertised service, through which processes find
 * each other. advertise() writes a record named after its own process and returns an object whose
 * destruction removes the file. list() checks the folder, reads the files with the record suffix,
 * deletes records of processes that have ended and returns those of the wanted type, oldest first.
 * Browser polls list() on a thread of its own and calls its handler when the answer differs from
 * the last one.
 */
#include "common/Discovery.h"
#include "common/ProcessStatus.h"

#include "common/JsonCoding.h"
#include "common/Paths.h"
#include "common/PrivateFolder.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik::discovery {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".service.json";

struct StoredRecord {
    ServiceRecord record;

    void toJson(json::ObjectWriter& writer) const {
        writer.field("type", record.type)
            .field("name", record.name)
            .field("host", record.host)
            .field("port", record.port)
            .field("pid", record.pid);
        // An empty secret or bundleId is left out, and fromJson reads the missing field back as an
        // empty string, so a round trip gives the same record.
        if (!record.secret.empty()) writer.field("secret", record.secret);
        if (!record.bundleId.empty()) writer.field("bundleId", record.bundleId);
    }
    static StoredRecord fromJson(const json::ObjectReader& reader) {
        // Filled by position, so this order must match the order of the fields in ServiceRecord.
        return {{reader.required<std::string>("type"), reader.required<std::string>("name"),
                 reader.required<std::string>("host"), reader.required<std::uint16_t>("port"),
                 reader.required<int>("pid"), reader.optional<std::string>("secret").value_or(""),
                 reader.optional<std::string>("bundleId").value_or("")}};
    }
};

// A zombie still answers kill(); it has ended all the same. Where /proc is missing, a
// process that answers counts as alive.
bool isZombie(int pid) {
    auto status = processStatus(pid);
    return status && status->hasEnded();
}

// A pid of 0 or below would make kill() address groups of processes, so such a record counts as
// ended. EPERM means the process exists but belongs to another user.
bool processIsAlive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM) && !isZombie(pid); }

// Records are a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kMaxRecordSize = 64 * 1024;

class FileAdvertisement : public Advertisement {
public:
    FileAdvertisement(fs::path path, ServiceRecord record) : path_(std::move(path)), record_(std::move(record)) {}
    ~FileAdvertisement() override {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    const ServiceRecord& record() const override { return record_; }
    fs::path recordFile() const override { return path_; }

private:
    fs::path path_;
    ServiceRecord record_;
};

// Writes `text` to `path` through a fresh temporary file and a rename, so a browser
// never reads half a record and no existing link is followed.
Result<void> writeAtomically(const fs::path& path, const std::string& text) {
    fs::path temporary = path;
    // For pid 4242, the record 4242-0.service.json is first written as
    // 4242-0.service.json.4242.tmp, which lacks the record suffix, so list() passes over it.
    temporary += fmt::format(".{}.tmp", ::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Error{"discovery", fmt::format("cannot create {}: {}", temporary.string(), std::strerror(errno))};
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Error{"discovery", fmt::format("cannot write {}", path.string())};
    }
    return {};
}

}  // namespace

std::vector<ServiceRecord> ServiceRegistry::browse(std::string_view type) {
    auto records = list(type);
    return records ? std::move(*records) : std::vector<ServiceRecord>{};
}

DirectoryRegistry::DirectoryRegistry(fs::path directory, Log log) : directory_(std::move(directory)), log_(std::move(log)) {
    if (!log_)
        log_ = [](std::string_view line) {
            std::string text = fmt::format("[discovery] {}\n", line);
            std::fwrite(text.data(), 1, text.size(), stderr);
        };
}

fs::path DirectoryRegistry::defaultDirectory() { return discoveryDir(); }

Result<std::unique_ptr<Advertisement>> DirectoryRegistry::advertise(ServiceRecord record) {
    if (auto folder = makePrivateFolder(directory_); !folder) return folder.error();
    // Whatever pid the caller set is replaced, since list() deletes records whose process is not
    // running.
    record.pid = ::getpid();
    // Shared by all registries in the process, so two advertisements of pid 4242 become
    // 4242-0.service.json and 4242-1.service.json and neither replaces the other.
    static std::atomic<unsigned> counter{0};
    fs::path path = directory_ / fmt::format("{}-{}{}", record.pid, counter++, kSuffix);
    auto written = writeAtomically(path, json::dumpCompact(json::encode(StoredRecord{record})));
    if (!written) return written.error();
    return std::unique_ptr<Advertisement>(std::make_unique<FileAdvertisement>(path, std::move(record)));
}

void DirectoryRegistry::refuse(const fs::path& path, std::string_view reason) {
    {
        std::lock_guard lock(refusedMutex_);
        // Logs a path once, as a browser meets the same file on every poll. The lock ends before
        // log_ runs, so a slow log holds up no other refusal.
        if (!refused_.insert(path).second) return;
    }
    log_(fmt::format("Ignoring the discovery record {}: {}", path.string(), reason));
}

std::optional<ServiceRecord> DirectoryRegistry::readRecord(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOFOLLOW makes a
    // link fail with ELOOP. The checks below use the open descriptor, so they apply to the very
    // file that is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) refuse(path, "a symbolic link");
        return std::nullopt;  // gone meanwhile
    }
    struct stat info {};
    std::string text;
    std::optional<std::string> problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (auto reason = distrust(info)) {
        problem = *reason;
    } else if (static_cast<std::size_t>(info.st_size) > kMaxRecordSize) {
        problem = fmt::format("{} bytes, more than a record holds", info.st_size);
    } else {
        text.resize(kMaxRecordSize + 1);
        ssize_t count = ::read(fd, text.data(), text.size());
        text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    ::close(fd);
    if (problem) {
        refuse(path, *problem);
        return std::nullopt;
    }
    auto stored = json::decodeText<StoredRecord>(text);
    if (!stored) return std::nullopt;  // being written, or not ours
    return std::move(stored->record);
}

Result<std::vector<ServiceRecord>> DirectoryRegistry::list(std::string_view type) {
    auto folder = checkPrivateFolder(directory_);
    if (!folder) return folder.error();
    if (!*folder) return std::vector<ServiceRecord>{};
    struct Found {
        fs::file_time_type time;
        ServiceRecord record;
    };
    std::vector<Found> found;
    std::error_code error;
    fs::directory_iterator entries(directory_, error);
    if (error) return Error{"discovery", fmt::format("cannot read {}: {}", directory_.string(), error.message())};
    for (const auto& entry : entries) {
        const auto& path = entry.path();
        if (!path.filename().string().ends_with(kSuffix)) continue;
        auto record = readRecord(path);
        if (!record) continue;
        // Comes before the type check, so a listing for one type also clears the records that
        // ended processes left under other types.
        if (!processIsAlive(record->pid)) {
            fs::remove(path, error);  // left behind by a process that ended without cleaning up
            continue;
        }
        if (record->type == type) found.push_back({entry.last_write_time(error), std::move(*record)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time < b.time; });
    std::vector<ServiceRecord> records;
    for (auto& f : found) records.push_back(std::move(f.record));
    return records;
}

// The thread uses the registry by reference, so the registry must outlive the browser. Both
// handlers run on that thread.
Browser::Browser(ServiceRegistry& registry, std::string type, ChangeHandler onChange, std::chrono::milliseconds interval,
                 FailureHandler onFailure)
    : thread_([&registry, type = std::move(type), onChange = std::move(onChange), interval,
               onFailure = std::move(onFailure)](std::stop_token stop) {
          // Has no value until the first listing, so the handler is called once at the start even
          // when nothing is found.
          std::optional<std::vector<ServiceRecord>> last;
          while (!stop.stop_requested()) {
              auto current = registry.list(type);
              if (!current) {
                  if (onFailure) onFailure(current.error());
                  // A failed listing ends the polling for good; the browser does not try again.
                  return;
              }
              if (!last || *current != *last) {
                  onChange(*current);
                  last = std::move(*current);
              }
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              // The predicate is never true, so this sleeps for the whole interval unless a stop
              // request wakes it early.
              wake.wait_for(lock, stop, interval, [] { return false; });
          }
      }) {}

// Destroying the thread requests a stop and joins it, so this waits for a handler still running
// and must not be called from one.
Browser::~Browser() = default;

}  // namespace tessik::discovery
