#include "core/devices/FridaVersions.h"

#include "common/Text.h"

#include <vector>
#include <algorithm>
#include <cctype>

namespace varnel::Devices {

namespace {

std::string majorVersion(std::string_view version) {
    std::string text = tessik::trimmed(version);
    auto start = text.find_first_not_of('.');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find('.', start) - start);
}

}  // namespace

bool fridaMajorVersionsMatch(std::string_view hostVersion, std::string_view deviceVersion) {
    auto host = majorVersion(hostVersion);
    return !host.empty() && host == majorVersion(deviceVersion);
}

bool pythonImportsFrida(const std::optional<std::string>& output) {
    if (!output) return false;
    std::string text = tessik::asciiLowercased(*output);
    return text.find("error") == std::string::npos && text.find("no module") == std::string::npos;
}

bool isGooglePlayImageFrom(std::string_view buildTags, const std::optional<std::string>& vendingPackages) {
    return buildTags.find("release-keys") != std::string_view::npos && vendingPackages &&
           vendingPackages->find("com.android.vending") != std::string::npos;
}

std::string fridaArchitecture(std::string_view abi) {
    if (abi.find("arm64") != std::string_view::npos) return "arm64";
    if (abi.find("x86_64") != std::string_view::npos) return "x86_64";
    if (abi.find("x86") != std::string_view::npos) return "x86";
    return "arm64";
}

std::string fridaServerSumKey(std::string_view version, std::string_view architecture) {
    return std::string(version) + " " + std::string(architecture);
}

FridaServerSums parseFridaServerSums(std::string_view text) {
    FridaServerSums sums;
    auto isSum = [](std::string_view word) {
        return word.size() == 64 && word.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    };
    std::size_t lines = 0;
    while (!text.empty() && lines++ < kMaxPinnedFridaSums) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::vector<std::string_view> words;
        while (!line.empty() && words.size() <= 3) {
            auto start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            auto stop = line.find_first_of(" \t\r");
            words.push_back(line.substr(0, stop));
            line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
        }
        if (words.size() != 3 || !isSum(words[2])) continue;
        std::string sum(words[2]);
        for (auto& c : sum) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        sums[fridaServerSumKey(words[0], words[1])] = std::move(sum);
    }
    return sums;
}

}  // namespace varnel::Devices
