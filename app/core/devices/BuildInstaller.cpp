/*
 * Chooses the installer for a picked build, runs it and words the result for the user. install
 * first resolves the pick to a build, then checks the path, the kind and the device id before
 * anything is started; an .apk goes to the Android tool, an .app straight to simctl, and an .ipa
 * is unpacked first so that the app inside can be installed. Both archive readers share one
 * unpacking loop, which stops at the first bad entry and leaves what it has written to the owner
 * of the folder. Commands and the temporary folder come through Tools, so the flow can run without
 * real devices.
 */
#include "core/devices/BuildInstaller.h"
#include "common/Text.h"

#include "core/devices/AndroidDevices.h"
#include "core/platform/AppPaths.h"
#include "core/platform/ScratchFolder.h"
#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::BuildInstaller {
namespace fs = std::filesystem;
namespace {

tessik::Error failure(std::string message) { return {"install", std::move(message)}; }

// The entry's name as a relative path that stays inside; none for a name that leaves
// ("..", absolute, a backslash, an empty piece inside) or names nothing.
std::optional<fs::path> safeEntryPath(std::string_view name, bool& isFolder) {
    // A trailing slash is how a zip archive marks a folder. It is cut off below, so "Payload/"
    // yields the single piece "Payload".
    isFolder = !name.empty() && name.back() == '/';
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    fs::path relative;
    std::string_view rest = isFolder ? name.substr(0, name.size() - 1) : name;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto piece = rest.substr(0, slash);
        // Refuses the name instead of normalising it: "Payload/../x" fails at its second piece
        // although it would still end up inside.
        if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
        relative /= std::string(piece);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (relative.empty()) return std::nullopt;
    return relative;
}

bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    // Archives made on Unix keep the file mode in the upper 16 bits. 0xA1FF0000 shifts to 0xA1FF,
    // and its type bits 0xA000 mean a link. Where the attributes cannot be read, unpack still
    // writes the entry as a plain file, since it never creates links.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & static_cast<zip_uint32_t>(S_IFMT)) == static_cast<zip_uint32_t>(S_IFLNK);
}

// Creates each missing folder of `relative` under `root`, refusing anything that is not a
// plain folder on the way (nothing inside the private folder is a link, so nothing leaves).
bool makeFolders(const fs::path& root, const fs::path& relative) {
    fs::path current = root;
    for (const auto& piece : relative) {
        current /= piece;
        if (::mkdir(current.c_str(), 0700) == 0) continue;
        struct stat info {};
        // An existing folder is normal, as many entries share parents. lstat does not follow a
        // link, so a link to a folder fails the test too.
        if (errno != EEXIST || ::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    return true;
}

tessik::Result<void> unpack(zip_t* archive, const fs::path& folder, const UnpackLimits& limits) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return failure("The archive could not be read.");
    if (static_cast<zip_uint64_t>(count) > limits.maxEntries) return failure("The archive has too many entries.");
    // Runs across the whole archive, so many small entries meet the same limit as one large one.
    std::uint64_t written = 0;
    std::vector<char> buffer(65536);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!rawName) return failure("The archive could not be read.");
        bool isFolder = false;
        auto relative = safeEntryPath(rawName, isFolder);
        // One such entry refuses the archive. Files from earlier entries stay in the folder.
        if (!relative || isLinkEntry(archive, index)) return failure("The archive has an entry outside its folder.");
        if (isFolder) {
            if (!makeFolders(folder, *relative)) return failure("The archive could not be unpacked.");
            continue;
        }
        // An archive need not list its folders, or may list them after their files, so the parents
        // are made here as well.
        if (relative->has_parent_path() && !makeFolders(folder, relative->parent_path()))
            return failure("The archive could not be unpacked.");
        auto target = folder / *relative;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(zip_fopen_index(archive, index, 0), &zip_fclose);
        if (!entry) return failure("The archive could not be read.");
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first. The
        // archive's own modes are not applied, so files are created with the owner's execute bit;
        // without it the app's program could not run.
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (fd < 0) return failure("The archive could not be unpacked.");
        bool ok = true;
        // Counted as written, whatever the entry's header says.
        while (ok) {
            zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0) { ok = false; break; }
            if (got == 0) break;
            written += static_cast<std::uint64_t>(got);
            // Checked before the write, so no more than the limit reaches the disk. With a limit
            // of 100000, a first block of 65536 is written, and a second full block brings the
            // count to 131072 and is refused.
            if (written > limits.maxBytes) {
                ::close(fd);
                return failure("The archive unpacks to too many bytes.");
            }
            // A short write, as on a full disk, counts as a failure and is not retried.
            ok = ::write(fd, buffer.data(), static_cast<std::size_t>(got)) == got;
        }
        ::close(fd);
        if (!ok) return failure("The archive could not be unpacked.");
    }
    return {};
}

InstallResult outcome(bool succeeded, bool timedOut, std::string_view output, const std::string& name) {
    if (succeeded) return {true, "Installed " + name + ".", lastLines(output)};
    if (timedOut)
        return {false, "The install did not finish within " + std::to_string(kInstallTimeout.count()) + " seconds.",
                lastLines(output)};
    return {false, "Could not install " + name + ".", lastLines(output)};
}

InstallResult fromProcess(const tessik::Result<tessik::ProcessResult>& result, const std::string& name) {
    // Here the command never ran, so there is no output to show. A command that ran and failed
    // goes through outcome with its last lines.
    if (!result.ok()) return {false, "Could not start the install: " + result.error().message, {}};
    const auto& process = result.value();
    return outcome(process.succeeded(), process.timedOut, process.standardOutput, name);
}

}  // namespace

BuildKind kindOf(const fs::path& build) {
    auto extension = tessik::asciiLowercased(build.extension().string());
    if (extension == ".app") return BuildKind::app;
    if (extension == ".ipa") return BuildKind::ipa;
    if (extension == ".apk") return BuildKind::apk;
    return BuildKind::unknown;
}

Tools systemTools() {
    return {
        .run = tessik::runProcess,
        .installAPK =
            [](const std::string& serial, const std::string& apk) {
                auto install = Devices::installAPK(serial, apk, kInstallTimeout);
                // Gives the adb result the same shape and wording as a simulator install, with the
                // file name in place of the full path.
                return outcome(install.succeeded, install.timedOut, install.output, fs::path(apk).filename().string());
            },
        .tmpDir = [] { return AppPaths::tmpDir(); },
    };
}

std::vector<std::string> simulatorInstallArguments(const std::string& udid, const fs::path& app) {
    // The UDID and the path are separate arguments and pass through no shell, so spaces and quotes
    // in a path need no escaping.
    return {"xcrun", "simctl", "install", udid, app.string()};
}

fs::path resolveBuild(const fs::path& picked) {
    if (kindOf(picked) != BuildKind::unknown) return picked;
    // Climbs from the pick and stops at the first .app, so a file in Foo.app/PlugIns/Bar.app gives
    // Bar.app. The walk ends at the root, which has no relative part, and then the pick itself is
    // returned. A path ending in a slash, "/b/Foo.app/", has no extension and is also settled
    // here.
    for (auto folder = picked.parent_path(); folder.has_relative_path(); folder = folder.parent_path())
        if (kindOf(folder) == BuildKind::app) return folder;
    return picked;
}

InstallResult install(const Tools& tools, const std::string& deviceId, bool isAndroid, const fs::path& picked) {
    auto build = resolveBuild(picked);
    auto kind = kindOf(build);
    auto name = build.filename().string();
    // An absolute path starts with a slash, so a tool cannot take a build's name for an option
    // such as "-r".
    if (!build.is_absolute()) return {false, "Choose a build by its full path.", {}};
    if (isAndroid) {
        if (kind != BuildKind::apk) return {false, "An Android device installs .apk builds.", {}};
        if (!isValidSerial(deviceId)) return {false, "The device's serial is not valid.", {}};
        return tools.installAPK(deviceId, build.string());
    }
    if (kind != BuildKind::app && kind != BuildKind::ipa) return {false, "A simulator installs .app or .ipa builds.", {}};
    if (!isValidUdid(deviceId)) return {false, "The simulator's UDID is not valid.", {}};

    tessik::ProcessRequest request;
    request.environment = {{"PATH", SetupService::runnerSearchPath()}};
    // simctl reports its errors on the error stream. Merged, they end up in standardOutput, from
    // which fromProcess takes the last lines.
    request.errorStream = tessik::ErrorStream::MergedIntoOutput;
    request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kInstallTimeout);
    request.maxOutputBytes = Devices::kMaxInstallOutputBytes;
    if (kind == BuildKind::app) {
        request.arguments = simulatorInstallArguments(deviceId, build);
        return fromProcess(tools.run(request), name);
    }
    // Stays in scope until the function returns, because simctl reads the app from this folder
    // while it installs.
    ScratchFolder folder(tools.tmpDir(), "install");
    if (!folder.ok()) return {false, "Could not make a folder to unpack " + name + ".", {}};
    auto unpacked = unpackArchive(build, folder.path());
    if (!unpacked) return {false, unpacked.error().message, {}};
    auto app = findPayloadApp(folder.path());
    if (!app) return {false, name + " holds no Payload/*.app.", {}};
    // The command gets the unpacked app, while the messages keep the name of the .ipa the user
    // picked.
    request.arguments = simulatorInstallArguments(deviceId, *app);
    return fromProcess(tools.run(request), name);
}

tessik::Result<void> unpackArchive(const fs::path& archive, const fs::path& folder, const UnpackLimits& limits) {
    int error = 0;
    // The archive is only read, so zip_discard closes it without trying to write anything back, on
    // success and on error alike.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(archive.c_str(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip) return failure("The archive could not be opened.");
    return unpack(zip.get(), folder, limits);
}

tessik::Result<void> unpackArchiveData(std::string_view data, const fs::path& folder, const UnpackLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the bytes. They still belong to the caller and must stay
    // alive until unpacking is done.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) return failure("The archive could not be read.");
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open_from_source(source, ZIP_RDONLY, &error), &zip_discard);
    zip_error_fini(&error);
    if (!zip) {
        // An opened archive owns its source and frees it on closing. After a failed open the
        // source is still ours, so it is freed here and nowhere else.
        zip_source_free(source);
        return failure("The archive could not be opened.");
    }
    return unpack(zip.get(), folder, limits);
}

std::optional<fs::path> findPayloadApp(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> apps;
    // A missing Payload folder sets the error, so the loop never starts and the result is none.
    for (fs::directory_iterator it(folder / "Payload", error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error) && kindOf(it->path()) == BuildKind::app)
            apps.push_back(it->path());
    }
    if (apps.empty()) return std::nullopt;
    // Directory order is unspecified; sorting makes the choice the same each time when there are
    // several apps.
    std::sort(apps.begin(), apps.end());
    return apps.front();
}

std::string lastLines(std::string_view output, std::size_t lines) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
        output.remove_suffix(1);
    std::size_t start = output.size();
    for (std::size_t seen = 0; start > 0; --start) {
        // Walks backwards and stops just after the newline that precedes the wanted lines. For
        // "a\nb\nc\n" and two lines, the last newline is trimmed, the second one met lies before
        // "b", and "b\nc" is returned. Shorter output comes back whole.
        if (output[start - 1] == '\n' && ++seen == lines) break;
    }
    return std::string(output.substr(start));
}

}  // namespace varnel::BuildInstaller
