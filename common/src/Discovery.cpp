#include "common/Discovery.h"

#include "common/JsonCoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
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
    }
    static StoredRecord fromJson(const json::ObjectReader& reader) {
        return {{reader.required<std::string>("type"), reader.required<std::string>("name"),
                 reader.required<std::string>("host"), reader.required<std::uint16_t>("port"),
                 reader.required<int>("pid")}};
    }
};

bool processIsAlive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

class FileAdvertisement : public Advertisement {
public:
    FileAdvertisement(fs::path path, ServiceRecord record) : path_(std::move(path)), record_(std::move(record)) {}
    ~FileAdvertisement() override {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    const ServiceRecord& record() const override { return record_; }

private:
    fs::path path_;
    ServiceRecord record_;
};

// Writes `text` to `path` through a fresh temporary file and a rename, so a browser
// never reads half a record and no existing link is followed.
Result<void> writeAtomically(const fs::path& path, const std::string& text) {
    fs::path temporary = path;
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

DirectoryRegistry::DirectoryRegistry(fs::path directory) : directory_(std::move(directory)) {}

fs::path DirectoryRegistry::defaultDirectory() {
    if (const char* dir = std::getenv("TESSIK_DISCOVERY_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        return fs::path(runtime) / "tessik-discovery";
    return fs::path("/tmp") / fmt::format("tessik-discovery-{}", ::getuid());
}

Result<std::unique_ptr<Advertisement>> DirectoryRegistry::advertise(ServiceRecord record) {
    std::error_code error;
    fs::create_directories(directory_, error);
    ::chmod(directory_.c_str(), 0700);
    record.pid = ::getpid();
    static std::atomic<unsigned> counter{0};
    fs::path path = directory_ / fmt::format("{}-{}{}", record.pid, counter++, kSuffix);
    auto written = writeAtomically(path, json::dumpCompact(json::encode(StoredRecord{record})));
    if (!written) return written.error();
    return std::unique_ptr<Advertisement>(std::make_unique<FileAdvertisement>(path, std::move(record)));
}

std::vector<ServiceRecord> DirectoryRegistry::browse(std::string_view type) {
    struct Found {
        fs::file_time_type time;
        ServiceRecord record;
    };
    std::vector<Found> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        const auto& path = entry.path();
        std::string name = path.filename().string();
        if (!name.ends_with(kSuffix) || !entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        auto stored = json::decodeText<StoredRecord>(text.str());
        if (!stored) continue;  // being written, or not ours
        if (!processIsAlive(stored->record.pid)) {
            fs::remove(path, error);  // left behind by a process that ended without cleaning up
            continue;
        }
        if (stored->record.type == type) found.push_back({entry.last_write_time(error), std::move(stored->record)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time < b.time; });
    std::vector<ServiceRecord> records;
    for (auto& f : found) records.push_back(std::move(f.record));
    return records;
}

Browser::Browser(ServiceRegistry& registry, std::string type, ChangeHandler onChange, std::chrono::milliseconds interval)
    : thread_([&registry, type = std::move(type), onChange = std::move(onChange), interval](std::stop_token stop) {
          std::optional<std::vector<ServiceRecord>> last;
          while (!stop.stop_requested()) {
              auto current = registry.browse(type);
              if (!last || current != *last) {
                  onChange(current);
                  last = std::move(current);
              }
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              wake.wait_for(lock, stop, interval, [] { return false; });
          }
      }) {}

Browser::~Browser() = default;

}  // namespace tessik::discovery
