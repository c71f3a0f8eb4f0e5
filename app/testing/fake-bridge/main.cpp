// Stands in for the capture bridge script: writes ~/.varnel/android-capture.json as the
// script does (connected, a fresh timestamp, the package, empty captures) every 200 ms, and
// takes a pending command by reading and deleting ~/.varnel/android-commands.json, until
// it is ended. Arguments as the script's: <script> <package> --serial <serial>.

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t stopping = 0;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[3]) != "--serial") return 64;
    std::signal(SIGTERM, [](int) { stopping = 1; });
    const char* home = std::getenv("HOME");
    fs::path folder = fs::path(home ? home : ".") / ".varnel";
    fs::create_directories(folder);
    nlohmann::ordered_json state = {{"connected", true}, {"timestamp", 0}, {"package", argv[2]},
                                    {"httpRequests", nlohmann::json::array()}, {"logEntries", nlohmann::json::array()},
                                    {"prefsEntries", nlohmann::json::array()}};
    while (!stopping) {
        std::error_code ignored;
        if (fs::exists(folder / "android-commands.json", ignored)) {
            std::ifstream in(folder / "android-commands.json");
            auto command = nlohmann::json::parse(in, nullptr, false);
            fs::remove(folder / "android-commands.json", ignored);
            if (command.is_object()) state["lastAction"] = command.value("action", "");
        }
        state["timestamp"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        fs::path temporary = folder / ".android-capture.tmp";
        std::ofstream(temporary) << state.dump();
        fs::rename(temporary, folder / "android-capture.json", ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}
