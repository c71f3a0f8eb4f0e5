/*
 * Keeps one handler per URL scheme and runs it from a task posted to the main run loop. The mutex
 * guards the handler table.
 */
#include "simkit/system/UrlOpener.h"

#include "common/Text.h"

#include "simkit/RunLoop.h"

#include <algorithm>

namespace simkit {
namespace {

}  // namespace

UrlOpener& UrlOpener::shared()
{
    static UrlOpener* opener = new UrlOpener;
    return *opener;
}

void UrlOpener::setHandler(const std::string& scheme, Handler handler)
{
    std::lock_guard lock(mutex_);
    // Lowercasing here and at lookup makes "HTTP" and "http" one entry.
    handlers_[tessik::asciiLowercased(scheme)] = std::move(handler);
}

void UrlOpener::removeHandler(const std::string& scheme)
{
    std::lock_guard lock(mutex_);
    handlers_.erase(tessik::asciiLowercased(scheme));
}

void UrlOpener::open(const net::Url& url, std::function<void(bool)> completion)
{
    RunLoop::main().post([this, url, completion = std::move(completion)] {
        // The handler is copied out so that it runs without the lock and may itself register or
        // remove handlers.
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            if (auto it = handlers_.find(tessik::asciiLowercased(url.scheme())); it != handlers_.end())
                handler = it->second;
        }
        bool handled = handler && handler(url);
        if (completion)
            completion(handled);
    });
}

}  // namespace simkit
