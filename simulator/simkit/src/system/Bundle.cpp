/*
 * Loads a bundle's info file as a JSON object and looks up strings in it. atPath reports unusable
 * content as an error, while main prints that error and carries on with an empty info object.
 */
#include "simkit/system/Bundle.h"

#include "simkit/ClassRegistry.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace simkit {

Bundle::Bundle(std::string path, tessik::json::Json info)
    : path_(std::move(path))
    , info_(std::move(info))
{
}

tessik::Result<Bundle> Bundle::atPath(std::string path)
{
    auto file = std::filesystem::path(path) / kInfoFileName;
    std::ifstream stream(file, std::ios::binary);
    // A file that cannot be opened means a bundle without info, not an error.
    if (!stream)
        return Bundle(std::move(path), tessik::json::Json::object());
    std::ostringstream text;
    text << stream.rdbuf();
    auto info = tessik::json::parse(text.str());
    if (!info)
        return tessik::Error {"bundle", file.string() + ": " + info.error().message};
    // An array or a number is valid JSON too, but has no keys for infoString to find.
    if (!info->is_object())
        return tessik::Error {"bundle", file.string() + ": expected a JSON object"};
    return Bundle(std::move(path), std::move(*info));
}

const Bundle& Bundle::main()
{
    static std::mutex mutex;
    static Bundle* bundle = nullptr;
    std::lock_guard lock(mutex);
    auto path = ClassRegistry::shared().mainBundlePath();
    // Read again only when the main bundle moved (tests point it elsewhere).
    if (bundle == nullptr || bundle->path() != path) {
        // A failed load is stored under its path as well, so it is reported once and not on every
        // call.
        auto loaded = atPath(path);
        if (!loaded)
            std::fprintf(stderr, "simkit: %s\n", loaded.error().message.c_str());
        // The earlier object stays valid for callers still holding it.
        bundle = new Bundle(loaded ? std::move(*loaded) : Bundle(path, tessik::json::Json::object()));
    }
    return *bundle;
}

std::optional<std::string> Bundle::infoString(std::string_view key) const
{
    auto it = info_.find(key);
    // A value of another type counts as absent.
    if (it == info_.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

}  // namespace simkit
