#pragma once

#include "simkit/net/Url.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace simkit {

// Opens URLs inside the app: each scheme the app handles (its deep links) has one
// handler, called on the main loop.
class UrlOpener {
public:
    // Returns whether the URL was handled.
    using Handler = std::function<bool(const net::Url&)>;

    static UrlOpener& shared();

    // Scheme names compare without regard to case. A new handler replaces the old one.
    void setHandler(const std::string& scheme, Handler handler);
    void removeHandler(const std::string& scheme);

    // Hands `url` to its scheme's handler on the main loop, later, never at once;
    // `completion` (on the main loop too) learns whether a handler took it.
    void open(const net::Url& url, std::function<void(bool)> completion = nullptr);

private:
    std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
};

}  // namespace simkit
