/*
 * Runs the local TessikMCP server as a child process, keeps its Claude Code registration current,
 * writes the .mcp.json of enabled servers and turns the claude listing into status rows. A start
 * first probes the port the settings name; when another account holds it, the server moves to a
 * free port, and serverURL then rewrites loopback addresses to match. Start and stop take
 * serverStartMutex before serverMutex, which guards the child and the moved port. Registration and
 * status work by running the claude command line and parsing its text, so the parsers here depend
 * on the layout of that listing.
 */
#include "core/mcp/MCPService.h"
#include "core/platform/ConsoleLine.h"

#include "common/Lines.h"
#include "common/ApiToken.h"
#include "common/JsonCoding.h"
#include "common/Process.h"
#include "common/ShippedLayout.h"
#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/HttpClient.h"
#include "common/PortHolder.h"
#include "core/platform/ShellQuote.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

namespace varnel::MCPService {
namespace {

namespace fs = std::filesystem;
using tessik::json::Json;

constexpr char kStatusWithoutFailure[] = "Connected";

bool isExecutable(const std::string& path) { return SetupService::isExecutableFile(path); }

// Guards serverChild and movedPort. It is not recursive, so startTessikMCPServer must call
// runningServerPid before it takes this lock itself.
std::mutex serverMutex;
// Held for a whole start, and by a stop.
std::mutex serverStartMutex;
// Holds only a server started here, and may still hold one that has exited, so readers test
// isRunning too.
std::unique_ptr<tessik::ChildProcess> serverChild;

// One heal at a time: a second one running alongside could remove the entry the first has just
// added, before the first lists it.
std::mutex healMutex;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "Failed" anywhere in the text overrules "Connected".
bool isConnected(const std::string& status) {
    return contains(status, kStatusWithoutFailure) && !contains(status, "Failed");
}

StepStatus row(StepStatus::State state, std::string message, std::vector<std::string> instructions = {}) {
    return StepStatus{state, std::move(message), std::move(instructions)};
}

// Shortens a path for display: "/opt/varnel/lib/bin/server" becomes "lib/bin/server". With fewer
// than three components the path comes back unchanged, leading slash included.
std::string lastThreeComponents(const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : fs::path(path)) {
        // Iterating a path also yields the root and, after a trailing slash, an empty part;
        // neither counts as a component.
        if (part != "/" && !part.empty()) parts.push_back(part.string());
    }
    if (parts.size() < 3) return path;
    return parts[parts.size() - 3] + "/" + parts[parts.size() - 2] + "/" + parts.back();
}

}  // namespace

// The first executable candidate wins. With none the result is the bare server name, not an empty
// string, so callers check it with isExecutable before using it as a file.
std::string tessikMCPPath() {
    const fs::path candidates[] = {AppPaths::bundleDir() / tessik::shipped::kTessikMCP,
                                   AppPaths::bundleDir() / "Resources" / tessik::shipped::kTessikMCP};
    for (const auto& candidate : candidates) {
        if (isExecutable(candidate.string())) return candidate.string();
    }
    return kServerName;
}

std::string workingDirectory() {
    // Without a home directory the system's temporary folder stands in.
    fs::path folder = AppPaths::home().empty() ? fs::temp_directory_path() : AppPaths::runDir();
    AppPaths::makeAppFolder(folder);
    return folder.string();
}

int portOf(const std::string& url) {
    auto scheme = url.find("://");
    std::string_view rest = std::string_view(url).substr(scheme == std::string::npos ? 0 : scheme + 3);
    rest = rest.substr(0, rest.find('/'));
    auto colon = rest.rfind(':');
    // In "[::1]" the last colon is followed by "]", so it belongs to the IPv6 address and no port
    // was given.
    if (colon == std::string_view::npos || rest.find(']', colon) != std::string_view::npos) return 8686;
    int port = 0;
    for (char c : rest.substr(colon + 1)) {
        // Checking before each multiplication keeps the value at or below 65535 * 10 + 9 = 655359,
        // so a long run of digits cannot overflow the int.
        if (c < '0' || c > '9' || port > 65535) return 8686;
        port = port * 10 + (c - '0');
    }
    // "localhost:" with nothing after the colon leaves 0 and ends at the default as well.
    return port > 0 && port <= 65535 ? port : 8686;
}

namespace {

// Where "host:port" lies in an address such as "http://localhost:8686/x": [start, end).
std::pair<std::size_t, std::size_t> authorityIn(std::string_view url) {
    auto scheme = url.find("://");
    std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // When nothing follows the authority the search gives npos, which min turns into the length of
    // the text.
    return {start, std::min(url.find_first_of("/?#", start), url.size())};
}

// The host of such an address, brackets kept.
std::string_view hostOf(std::string_view url) {
    auto [start, end] = authorityIn(url);
    auto authority = url.substr(start, end - start);
    // An IPv6 host has colons of its own, so it is cut at the bracket: "[::1]:8686" gives "[::1]".
    // With no closing bracket npos + 1 wraps to 0 and the host is empty, which isLoopbackHost
    // refuses.
    if (authority.starts_with("[")) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

bool isLoopbackHost(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// A loopback port nobody listens on at the moment.
std::optional<int> freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, which asks the kernel to choose a free one; getsockname
    // then reads the choice back. The socket is closed again so that the server can bind the port
    // itself.
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound) return std::nullopt;
    return ntohs(address.sin_port);
}

// Set while our server runs on another port than the settings name: {settings' port, ours}.
std::optional<std::pair<int, int>> movedPort;

}  // namespace

// The token is sent only to a loopback host whose port is held by a program of this user. An
// unknown holder does not qualify, and a token that cannot be read also means no headers.
std::vector<std::pair<std::string, std::string>> apiHeaders(const std::string& url) {
    if (!isLoopbackHost(hostOf(url)) || tessik::loopbackPortHolder(portOf(url)) != tessik::PortHolder::thisUser) return {};
    auto token = tessik::apitoken::read();
    if (!token) return {};
    return {{"Authorization", tessik::apitoken::bearer(*token)}};
}

// Sorts out who is behind a loopback port. The holder is looked up first, so a port of another
// account never receives a request.
StatusProbe probeStatus(int port) {
    switch (tessik::loopbackPortHolder(port)) {
        case tessik::PortHolder::nobody: return StatusProbe::nothing;
        case tessik::PortHolder::anotherAccount: return StatusProbe::anotherAccount;
        case tessik::PortHolder::thisUser:
        // An unknown holder is still asked, but without the token, since apiHeaders insists on
        // thisUser.
        case tessik::PortHolder::unknown: break;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    CurlHttpClient client;
    HttpRequest request;
    request.headers = apiHeaders(url);
    request.url = url + "/status";
    request.timeout = std::chrono::milliseconds(2000);
    // The program that answers may be anything, so both the wait and the size of its answer are
    // bounded.
    request.maxResponseBytes = 64 * 1024;
    auto response = client.send(request);
    if (!response) {
        // Without libcurl nothing can be asked: as before, no program that answers is known.
        const auto& code = response.error().code;
        // Other errors count as foreign, which keeps startTessikMCPServer from launching a server
        // on that port.
        return code == "transport" || code == "unavailable" ? StatusProbe::nothing : StatusProbe::foreign;
    }
    if (response->status < 200 || response->status > 299) return StatusProbe::foreign;
    auto body = tessik::json::parse(response->body);
    // Each test guards the next: the body is indexed only once it has parsed as an object that has
    // the key.
    bool ours = body && body->is_object() && body->contains("server") && (*body)["server"] == kServerName;
    return ours ? StatusProbe::ours : StatusProbe::foreign;
}

// The notice is for port conflicts the user should hear of. An empty result does not prove that a
// server runs: a missing executable or a failed launch is only printed.
std::optional<StartNotice> startTessikMCPServer(const std::string& tessikMCPURL) {
    // Started on a worker: two starts never both start a server, and a stop waits for a start.
    std::lock_guard starting(serverStartMutex);
    int port = portOf(tessikMCPURL);
    // A live child of ours settles it without a probe, whichever port it runs on.
    if (runningServerPid()) return std::nullopt;
    std::optional<StartNotice> notice;
    const std::string held = "Port " + std::to_string(port) + " is held by ";
    switch (probeStatus(port)) {
        // A TessikMCP that already answers is used as it is. It does not become serverChild, so
        // stopTessikMCPServer will not end it.
        case StatusProbe::ours:
            return std::nullopt;
        case StatusProbe::foreign:
            printLine(std::cout, "[Varnel] Port ", port, " is held by another program — not starting TessikMCP");
            return StartNotice{"Another program holds TessikMCP's port",
                               held + "another program, which does not answer as TessikMCP, so Varnel started no "
                                      "TessikMCP and its runs cannot reach one. Quit that program and start Varnel "
                                      "again, or give Varnel another port (TESSIK_PORT, or the tessikMCPURL setting)."};
        case StatusProbe::anotherAccount: {
            // Its program would get the user's token and the app's requests: ours goes elsewhere.
            const std::string title = "TessikMCP's port is held by another account";
            auto free = freeLoopbackPort();
            if (!free) {
                notice = StartNotice{title, held + "another account, and no other port is free: TessikMCP was not started."};
                printLine(std::cout, "[Varnel] ", notice->text);
                return notice;
            }
            notice = StartNotice{title, held + "another account. TessikMCP runs on port " + std::to_string(*free) +
                                            " instead; Varnel sends nothing to port " + std::to_string(port) + "."};
            // From here on port is the new one, while the settings' port is still to be had from
            // tessikMCPURL.
            port = *free;
            break;
        }
        case StatusProbe::nothing:
            break;
    }
    std::string path = tessikMCPPath();
    if (!isExecutable(path)) {
        printLine(std::cout, "[Varnel] TessikMCP binary not found — can't start server");
        return notice;
    }
    // A token that ever reached another program is good only until our server starts.
    if (auto renewed = tessik::apitoken::renew(); !renewed)
        printLine(std::cout, "[Varnel] Could not write a new token for TessikMCP: ", renewed.error().message);
    tessik::ChildProcessRequest request;
    request.arguments = {path};
    // The server is told its port through the environment; its command line is the path alone.
    request.environment["TESSIK_PORT"] = std::to_string(port);
    request.workingDirectory = workingDirectory();
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child) {
        printLine(std::cout, "[Varnel] Failed to start TessikMCP: ", child.error().message);
        return notice;
    }
    std::lock_guard lock(serverMutex);
    // The pid is read before the move, which leaves child without its process.
    int pid = (*child)->pid();
    serverChild = std::move(*child);
    // The first number is the port the settings name, so that serverURL can recognise the
    // addresses that need rewriting.
    if (notice) movedPort = std::pair{portOf(tessikMCPURL), port};
    printLine(std::cout, "[Varnel] TessikMCP server started (PID ", pid, ") on port ", port);
    return notice;
}

std::string serverURL(const std::string& tessikMCPURL) {
    std::lock_guard lock(serverMutex);
    if (!movedPort || portOf(tessikMCPURL) != movedPort->first || !isLoopbackHost(hostOf(tessikMCPURL)))
        return tessikMCPURL;
    auto [start, end] = authorityIn(tessikMCPURL);
    return tessikMCPURL.substr(0, start) + "127.0.0.1:" + std::to_string(movedPort->second) + tessikMCPURL.substr(end);
}

void stopTessikMCPServer() {
    // Same order as in a start, which holds this lock while it takes serverMutex; the reverse
    // order could deadlock the two.
    std::lock_guard starting(serverStartMutex);
    std::lock_guard lock(serverMutex);
    if (!serverChild || !serverChild->isRunning()) return;
    serverChild->terminate();
    serverChild.reset();
    movedPort.reset();
    printLine(std::cout, "[Varnel] TessikMCP server stopped");
}

std::optional<int> runningServerPid() {
    std::lock_guard lock(serverMutex);
    if (!serverChild || !serverChild->isRunning()) return std::nullopt;
    return serverChild->pid();
}

// The first folder that holds a SKILL.md wins, the bundle before the copy under varnelDir.
std::optional<std::filesystem::path> skillFolder() {
    std::error_code error;
    const fs::path sources[] = {AppPaths::bundleDir() / tessik::shipped::kSkillFolder,
                                AppPaths::bundleDir() / ".." / tessik::shipped::kSkillFolder,
                                AppPaths::varnelDir() / "bin" / tessik::shipped::kSkillFolder};
    for (const auto& candidate : sources) {
        // Canonicalising removes the ".." of the second candidate, so installSkillIfNeeded links
        // to a plain path.
        if (fs::is_regular_file(candidate / "SKILL.md", error)) return fs::weakly_canonical(candidate, error);
    }
    return std::nullopt;
}

bool installSkillIfNeeded() {
    fs::path link = AppPaths::home() / ".claude" / "skills" / "varnel";
    std::error_code error;
    // exists follows links, so a link whose target is gone counts as missing here and is replaced
    // further down.
    if (fs::exists(link, error)) return true;
    auto source = skillFolder();
    if (!source) return false;
    fs::create_directories(link.parent_path(), error);
    // A dangling link is ours to replace; a real file or folder never is.
    if (fs::is_symlink(fs::symlink_status(link, error))) fs::remove(link, error);
    fs::create_directory_symlink(*source, link, error);
    // The error is that of the last call, the creation of the link. A parent folder that could not
    // be made shows up here too, as the link then cannot be created.
    return !error;
}

// The command registered for our server according to the listing, or nothing. The prefix includes
// the colon, so a longer name that merely begins alike does not match.
std::optional<std::string> parseRegisteredTessikMCPPath(std::string_view output) {
    const std::string prefix = std::string(kServerName) + ":";
    for (auto line : tessik::splitLines(output)) {
        std::string text(tessik::trimmedSpacesAndTabs(line));
        if (text.rfind(prefix, 0) != 0) continue;
        std::string rest(tessik::trimmedSpacesAndTabs(std::string_view(text).substr(prefix.size())));
        // The last " - " separates the status, so a path may contain one: "/opt/a - b/server -
        // Connected" gives "/opt/a - b/server".
        auto cut = rest.rfind(" - ");
        return cut == std::string::npos ? rest : std::string(tessik::trimmedSpacesAndTabs(std::string_view(rest).substr(0, cut)));
    }
    return std::nullopt;
}

// Replaces a registration: remove, add, then read the listing back. If that fails, the previous
// command, when given, is added again so that the user is not left without an entry.
HealOutcome registerWithClaude(const std::string& claude, const std::string& name, const std::string& command,
                               const std::optional<std::string>& previous) {
    auto add = [&](const std::string& target) {
        // The "--" ends claude's own options. The target is quoted as one word, so it can hold a
        // path with spaces but no arguments.
        return SetupService::shell(shq(claude) + " mcp add " + shq(name) + " -s user -- " + shq(target) + " 2>&1", 15);
    };
    auto listed = [&]() {
        auto output = SetupService::shell(shq(claude) + " mcp list 2>&1", 20).value_or("");
        // Only our own server can be read back from the listing; for other names the result of the
        // add has to suffice.
        return name == kServerName ? parseRegisteredTessikMCPPath(output) : std::nullopt;
    };
    // The result is ignored, since the name may not have been registered at all.
    SetupService::shell(shq(claude) + " mcp remove " + shq(name) + " 2>&1", 10);
    auto added = add(command);
    // Success is the add's exit status and the listing showing the new path, never a word in
    // the output.
    std::optional<std::string> seen;
    if (added && name == kServerName) seen = listed();
    if (added && (name != kServerName || seen == command)) return {true, ""};
    // The add answered: what the listing showed instead is the reason.
    std::string failure = !added ? "no output"
                          : seen ? "claude mcp list shows " + *seen + ", not " + command
                                 : "claude mcp list does not show " + std::string(kServerName);
    // Restoring is best effort: its result is not checked, and the failure is reported either way.
    if (previous) add(*previous);
    return {false, "Re-register failed: " + failure};
}

HealOutcome healTessikMCPRegistration() {
    std::lock_guard lock(healMutex);
    auto claude = SetupService::findClaudeBinary();
    if (!claude) return {false, "Claude CLI not installed"};
    std::string path = tessikMCPPath();
    if (!isExecutable(path)) return {false, "TessikMCP binary not found in app bundle"};
    // A listing that fails reads as not registered, so the heal goes on to register and has no
    // previous path to restore.
    auto registered =
        parseRegisteredTessikMCPPath(SetupService::shell(shq(*claude) + " mcp list 2>&1", 20).value_or(""));
    // The comparison is exact, so an entry for a copy elsewhere counts as stale and is replaced.
    if (registered == path) return {true, "Healthy — registered at " + path};
    std::string reason = registered ? "stale path " + *registered + " → " + path : "not registered → " + path;
    auto outcome = registerWithClaude(*claude, kServerName, path, registered);
    if (!outcome.healthy) return outcome;
    return {true, "Re-registered (" + reason + ")"};
}

// Builds the JSON text without writing it. Our server is listed only when its executable exists,
// so the file never names a command that cannot be run for it.
std::string mcpConfigText(const SettingsSnapshot& settings, const std::string& linearMCPURL,
                          const std::string& tessikPath) {
    Json servers = Json::object();
    if (isExecutable(tessikPath)) servers[kServerName] = {{"command", tessikPath}, {"args", Json::array()}};
    if (settings.enableFigmaMCP) servers["figma-desktop"] = {{"type", "http"}, {"url", "http://127.0.0.1:3845/mcp"}};
    if (settings.enableLinearMCP) servers["linear-server"] = {{"type", "http"}, {"url", linearMCPURL}};
    // Entries are keyed by name: a custom server called "linear-server" replaces the built-in one,
    // and of two with the same name the later stays.
    for (const auto& custom : settings.customMCPs) {
        if (!custom.enabled || tessik::trimmedSpacesAndTabs(custom.name).empty() || tessik::trimmedSpacesAndTabs(custom.command).empty()) {
            continue;
        }
        if (custom.transport == "http") {
            // For this transport the command field holds the URL.
            servers[custom.name] = {{"type", "http"}, {"url", custom.command}};
            continue;
        }
        // Splits at each space: "npx -y server" gives the command "npx" and the args "-y" and
        // "server". The loop adds at least one word, so front() and begin() + 1 are valid, and a
        // lone word gives an empty args array.
        std::vector<std::string> words;
        std::size_t start = 0;
        while (true) {
            auto space = custom.command.find(' ', start);
            words.push_back(custom.command.substr(start, space == std::string::npos ? std::string::npos : space - start));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        Json args(std::vector<std::string>(words.begin() + 1, words.end()));
        servers[custom.name] = {{"command", words.front()}, {"args", args}};
    }
    return Json{{"mcpServers", servers}}.dump(2) + "\n";
}

bool writeMCPConfig(const SettingsSnapshot& settings, const std::string& linearMCPURL) {
    auto text = mcpConfigText(settings, linearMCPURL, tessikMCPPath());
    // 0600: a custom server's command may carry a token.
    return writeFileAtomically(fs::path(workingDirectory()) / ".mcp.json", text, 0600).ok();
}

// Reads lines such as "figma-desktop: target - status" into a map by name. Lines without a colon
// are skipped, and a repeated name keeps its last line.
std::map<std::string, MCPInfo> parseInstalled(std::string_view output) {
    std::map<std::string, MCPInfo> result;
    for (auto line : tessik::splitLines(output)) {
        std::string text(tessik::trimmedSpacesAndTabs(line));
        // The first colon ends the name; later ones may belong to a URL or a command.
        auto colon = text.find(':');
        if (colon == std::string::npos) continue;
        std::string name(tessik::trimmedSpacesAndTabs(std::string_view(text).substr(0, colon)));
        if (name.empty() || name.rfind("Checking", 0) == 0) continue;
        // The whole line is searched. The row functions search these texts again for "Connected",
        // "Failed" and "Needs authentication", so a change of wording here must be matched there.
        std::string status = isConnected(text)                       ? "Connected"
                             : contains(text, "Needs authentication") ? "Needs authentication"
                             : contains(text, "Failed")               ? "Failed to connect"
                                                                      : "Installed";
        result[name] = MCPInfo{name, status};
    }
    return result;
}

// No claude executable, a failed listing and an empty one all give an empty map, which the rows
// show as "Not installed" for an enabled integration.
std::map<std::string, MCPInfo> listInstalled() {
    auto claude = SetupService::findClaudeBinary();
    if (!claude) return {};
    auto output = SetupService::shell(shq(*claude) + " mcp list 2>&1", 20);
    return output ? parseInstalled(*output) : std::map<std::string, MCPInfo>{};
}

// Tells only whether the executable is there, not whether the server runs or is registered.
StepStatus tessikMCPStatus() {
    std::string path = tessikMCPPath();
    if (isExecutable(path)) return row(StepStatus::State::ready, "Available (" + lastThreeComponents(path) + ")");
    return row(StepStatus::State::warning, "Binary not found",
               {"TessikMCP binary not found in expected locations",
                "It should be bundled with Varnel or at ~/.varnel/bin/TessikMCP"});
}

namespace {

// The cases both integration rows share; nothing when the row's own wording applies.
std::optional<StepStatus> commonIntegrationRow(const std::optional<MCPInfo>& info, bool enabled) {
    // Being disabled comes first, so an integration that is switched off never shows as an error
    // for not being installed.
    if (!enabled) return row(StepStatus::State::warning, "Disabled", {"Enable in Settings → Integrations"});
    if (!info) return row(StepStatus::State::error, "Not installed");
    if (isConnected(info->rawStatus)) return row(StepStatus::State::ready, "Connected");
    // Reaching this point means info has a value; figmaStatus and linearStatus rely on that when
    // they dereference it.
    return std::nullopt;
}

}  // namespace

StepStatus figmaStatus(const std::optional<MCPInfo>& info, bool enabled) {
    if (auto common = commonIntegrationRow(info, enabled)) return *common;
    // A status without a failure, such as "Installed", is shown as it is.
    if (!contains(info->rawStatus, "Failed")) return row(StepStatus::State::warning, info->rawStatus);
    return row(StepStatus::State::warning, "Figma not reachable",
               {"Open Figma Desktop app", "Preferences → enable MCP Server", "Then click Refresh"});
}

StepStatus linearStatus(const std::optional<MCPInfo>& info, bool enabled) {
    if (auto common = commonIntegrationRow(info, enabled)) return *common;
    if (contains(info->rawStatus, "Needs authentication")) {
        return row(StepStatus::State::warning, "Needs OAuth login",
                   {"Open terminal → run: claude", "Ask: 'list my Linear issues'", "Browser opens → authorize Linear",
                    "Come back and click Refresh"});
    }
    // Unlike the Figma row, every remaining status ends here, plain "Installed" included.
    return row(StepStatus::State::warning, "Not connecting", {"Check internet connection"});
}

MCPRows ensureAndCheck(const SettingsSnapshot& settings, const std::string& linearMCPURL) {
    // The result is not used: the rows are worked out even when the file could not be written.
    writeMCPConfig(settings, linearMCPURL);
    MCPRows rows;
    rows.xcodeBuild = tessikMCPStatus();
    // One listing serves both integration rows, as each call runs the claude command.
    auto installed = listInstalled();
    auto find = [&](const std::string& name) -> std::optional<MCPInfo> {
        auto it = installed.find(name);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    };
    rows.figma = figmaStatus(find("figma-desktop"), settings.enableFigmaMCP);
    rows.linear = linearStatus(find("linear-server"), settings.enableLinearMCP);
    return rows;
}

}  // namespace varnel::MCPService
