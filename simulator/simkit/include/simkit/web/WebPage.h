#pragma once

#include "simkit/net/Session.h"
#include "simkit/net/UrlError.h"
#include "simkit/net/UrlRequest.h"
#include "simkit/web/UserContentController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simkit::web {

class ScriptContext;

// What a page wrote to its own console.
struct ConsoleMessage {
    std::string level;
    std::string text;
    bool operator==(const ConsoleMessage&) const = default;
};

// The document shown by a web view: loads HTML and runs its script blocks, with the
// configuration's user scripts around them, on the main loop. No layout and no DOM: page
// script sees `window`, `window.location.href`, `console` and
// `window.webkit.messageHandlers.<name>.postMessage(body)`.
class WebPage : public std::enable_shared_from_this<WebPage> {
public:
    // Pages' own console output kept per page, newest last.
    static constexpr std::size_t kConsoleLimit = 1000;

    explicit WebPage(std::shared_ptr<WebViewConfiguration> configuration);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }

    // Shows `html` as the document at `baseUrl` ("about:blank" without one). Script runs
    // later on the main loop; a newer load replaces one still pending.
    void loadHtmlString(std::string html, std::optional<net::Url> baseUrl = std::nullopt);
    // Fetches the document over the network (web content does not pass through the app's
    // protocol classes), then shows it at the address it came from.
    void load(net::UrlRequest request);

    // The address of the document shown or being loaded.
    std::optional<net::Url> url() const { return url_; }
    bool isLoading() const { return loading_; }
    // Called on the main loop when a load ends: no error once its scripts have run.
    void setDidFinishHandler(std::function<void(const std::optional<net::UrlError>&)> handler)
    {
        didFinish_ = std::move(handler);
    }
    const std::vector<ConsoleMessage>& consoleMessages() const { return console_; }

    // The scripts of an HTML document's <script> blocks, in order; blocks with a src
    // attribute or a type that is not JavaScript are left out.
    static std::vector<std::string> scriptBlocks(std::string_view html);

private:
    void show(std::uint64_t generation, const std::string& html);
    void finish(std::uint64_t generation, std::optional<net::UrlError> error);
    void post(ScriptMessage message);
    void record(ConsoleMessage message);

    std::shared_ptr<WebViewConfiguration> configuration_;
    std::shared_ptr<net::Session> session_;
    std::unique_ptr<ScriptContext> context_;
    std::optional<net::Url> url_;
    bool loading_ = false;
    std::uint64_t generation_ = 0;
    std::function<void(const std::optional<net::UrlError>&)> didFinish_;
    std::vector<ConsoleMessage> console_;
};

}  // namespace simkit::web
