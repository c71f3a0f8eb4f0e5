#include "simkit/system/UrlOpener.h"

#include "simkit/RunLoop.h"

#include <algorithm>
#include <cctype>

namespace simkit {
namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

UrlOpener& UrlOpener::shared()
{
    static UrlOpener* opener = new UrlOpener;
    return *opener;
}

void UrlOpener::setHandler(const std::string& scheme, Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_[lowered(scheme)] = std::move(handler);
}

void UrlOpener::removeHandler(const std::string& scheme)
{
    std::lock_guard lock(mutex_);
    handlers_.erase(lowered(scheme));
}

void UrlOpener::open(const net::Url& url, std::function<void(bool)> completion)
{
    RunLoop::main().post([this, url, completion = std::move(completion)] {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            if (auto it = handlers_.find(lowered(url.scheme())); it != handlers_.end())
                handler = it->second;
        }
        bool handled = handler && handler(url);
        if (completion)
            completion(handled);
    });
}

}  // namespace simkit
