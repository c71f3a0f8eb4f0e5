/*
 * Holds the user scripts and the named message handlers that a page draws on. One mutex guards
 * both collections, and the getters return copies, so a caller can run scripts or a handler
 * without holding the lock.
 */
#include "simkit/web/UserContentController.h"

namespace simkit::web {

void UserContentController::addUserScript(UserScript script)
{
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
}

void UserContentController::removeAllUserScripts()
{
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

std::vector<UserScript> UserContentController::userScripts() const
{
    std::lock_guard lock(mutex_);
    return scripts_;
}

bool UserContentController::addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name)
{
    std::lock_guard lock(mutex_);
    if (!handler)
        return false;
    // The first handler under a name stays; a second one is refused with false, as is a null
    // handler.
    return handlers_.try_emplace(name, std::move(handler)).second;
}

void UserContentController::removeScriptMessageHandler(const std::string& name)
{
    std::lock_guard lock(mutex_);
    handlers_.erase(name);
}

std::shared_ptr<ScriptMessageHandler> UserContentController::handler(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(name);
    // The shared pointer keeps the handler alive for the caller even if it is removed meanwhile.
    return it == handlers_.end() ? nullptr : it->second;
}

std::vector<std::string> UserContentController::handlerNames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& entry : handlers_)
        names.push_back(entry.first);
    return names;
}

}  // namespace simkit::web
