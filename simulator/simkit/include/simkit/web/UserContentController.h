#pragma once

#include "common/JsonCoding.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simkit::web {

class UserContentController;

// A script the app adds to every page a web view loads.
struct UserScript {
    enum class InjectionTime { AtDocumentStart, AtDocumentEnd };

    std::string source;
    InjectionTime injectionTime = InjectionTime::AtDocumentEnd;
    // Pages here have one frame, so every script runs in it either way.
    bool forMainFrameOnly = true;
};

// What page script posted through window.webkit.messageHandlers.<name>.postMessage(body):
// the body as JSON (objects, arrays, texts, numbers, booleans, null).
struct ScriptMessage {
    std::string name;
    tessik::json::Json body;
    // The address of the page that posted it.
    std::string frameUrl;
};

class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    // Called on the main thread, after the posting script has run on.
    virtual void didReceive(UserContentController& controller, const ScriptMessage& message) = 0;
};

// The user scripts and named message handlers that web views of one configuration share.
class UserContentController : public std::enable_shared_from_this<UserContentController> {
public:
    static std::shared_ptr<UserContentController> create() { return std::make_shared<UserContentController>(); }

    void addUserScript(UserScript script);
    void removeAllUserScripts();
    std::vector<UserScript> userScripts() const;

    // One handler per name: false, and nothing changes, when the name is taken.
    bool addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandler(const std::string& name);
    std::shared_ptr<ScriptMessageHandler> handler(const std::string& name) const;
    std::vector<std::string> handlerNames() const;

private:
    mutable std::mutex mutex_;
    std::vector<UserScript> scripts_;
    std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
};

// The settings a web view is created with.
class WebViewConfiguration {
public:
    static std::shared_ptr<WebViewConfiguration> create() { return std::make_shared<WebViewConfiguration>(); }

    const std::shared_ptr<UserContentController>& userContentController() const { return userContentController_; }
    void setUserContentController(std::shared_ptr<UserContentController> controller)
    {
        userContentController_ = std::move(controller);
    }

private:
    std::shared_ptr<UserContentController> userContentController_ = UserContentController::create();
};

}  // namespace simkit::web
