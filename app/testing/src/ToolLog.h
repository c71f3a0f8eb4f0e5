#pragma once

// Shared by the stub executables: their state lives under $HOME, and every call is logged
// as one JSON array of its arguments per line.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace varnel::testing {

inline std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/nonexistent";
}

inline void appendCall(const std::filesystem::path& log, const std::vector<std::string>& arguments) {
    std::filesystem::create_directories(log.parent_path());
    std::ofstream out(log, std::ios::app);
    out << nlohmann::json(arguments).dump() << "\n";
}

inline std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

}  // namespace varnel::testing
