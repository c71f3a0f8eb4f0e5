#include "core/shell/URLSchemeRegistration.h"

#include "core/platform/AtomicWriter.h"

#include "common/Process.h"

#include <cstdlib>

namespace varnel::URLSchemeRegistration {

namespace fs = std::filesystem;

namespace {

// The characters that oblige an Exec argument to be quoted.
bool needsQuotes(const std::string& argument) {
    return argument.find_first_of(" \t\"'\\><~|&;$*?#()`%=") != std::string::npos;
}

// An argument of Exec: bare when nothing in it needs quotes (xdg-open's own launcher takes
// the first word literally, quotes and all, so a quoted path opened no link); else in
// double quotes with ", `, $ and \ escaped, then the string escape of the whole value
// doubles every backslash, and a lone % is written %%.
std::optional<std::string> execArgument(const std::string& argument) {
    if (argument.find_first_of("\n\r") != std::string::npos || argument.find('\0') != std::string::npos)
        return std::nullopt;
    if (!needsQuotes(argument)) return argument;
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$') {
            out += "\\\\";
            out += c;
        } else if (c == '\\') {
            out += "\\\\\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

fs::path defaultEntryPath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path base = dataHome && *dataHome == '/' ? fs::path(dataHome) : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "") / ".local/share";
    return base / "applications" / kEntryName;
}

std::optional<std::string> desktopEntry(const std::string& executable) {
    if (executable.empty() || executable.front() != '/') return std::nullopt;
    auto exec = execArgument(executable);
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Varnel\n"
           "Comment=Opens varnel links in Varnel\n"
           "Exec=" + *exec + " --url %u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" + std::string(kMimeType) + ";\n";
}

bool runCommand(const std::vector<std::string>& arguments) {
    tessik::ProcessRequest request;
    request.arguments = arguments;
    request.timeout = std::chrono::seconds(10);
    auto result = tessik::runProcess(request);
    return result && result->succeeded();
}

Outcome registerURLScheme(const std::string& executable, const fs::path& entryPath, const CommandRunner& run) {
    auto entry = desktopEntry(executable);
    if (!entry) return Outcome::failed;
    if (auto existing = readWholeFile(entryPath, 64 * 1024); existing && *existing == *entry)
        return Outcome::alreadyRegistered;
    std::error_code error;
    fs::create_directories(entryPath.parent_path(), error);
    if (!writeFileAtomically(entryPath, *entry, 0644)) return Outcome::failed;
    if (!run({"xdg-mime", "default", entryPath.filename().string(), kMimeType})) {
        // Without the registration the entry is taken away, so the next start tries again.
        fs::remove(entryPath, error);
        return Outcome::failed;
    }
    return Outcome::registered;
}

}  // namespace varnel::URLSchemeRegistration
