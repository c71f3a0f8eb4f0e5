/*
 * Loads a page, from a string or over the network, and runs its inline scripts without building a
 * document. Both ways of loading meet in `show`, which makes a fresh script context, runs the
 * scripts in order and reports through `finish`. Each load takes a new `generation_` number, and
 * later steps carrying an older number are dropped. Page work is posted to the main run loop with
 * weak references, so pending work does not keep a page alive.
 */
#include "simkit/web/WebPage.h"

#include "common/Text.h"

#include "web/ScriptContext.h"

#include "simkit/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace simkit::web {
namespace {

constexpr char kBlankPage[] = "about:blank";

// The attributes of a tag's text (after its name), names lower-cased; an attribute
// without a value maps to empty text.
std::map<std::string, std::string> attributes(std::string_view tag)
{
    std::map<std::string, std::string> result;
    // The cast matters because `std::isspace` is undefined for negative values, which bytes above
    // 127 can give as plain char.
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t at = 0;
    auto skipSpace = [&] { while (at < tag.size() && isSpace(tag[at])) ++at; };
    while (true) {
        skipSpace();
        auto nameStart = at;
        while (at < tag.size() && !isSpace(tag[at]) && tag[at] != '=' && tag[at] != '/')
            ++at;
        // An empty name means the end of the text or a stray character. Stepping over that
        // character keeps the loop moving.
        if (at == nameStart) {
            if (at < tag.size()) {
                ++at;  // a stray "/" or "="
                continue;
            }
            return result;
        }
        auto name = tessik::asciiLowercased(tag.substr(nameStart, at - nameStart));
        skipSpace();
        std::string value;
        if (at < tag.size() && tag[at] == '=') {
            ++at;
            skipSpace();
            if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
                auto end = tag.find(tag[at], at + 1);
                // A quote that is never closed takes the rest of the tag as the value.
                value = tag.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
                at = end == std::string_view::npos ? tag.size() : end + 1;
            } else {
                auto valueStart = at;
                while (at < tag.size() && !isSpace(tag[at]))
                    ++at;
                value = tag.substr(valueStart, at - valueStart);
            }
        }
        // `emplace` keeps the first of duplicate attributes. The text ` type=module src="a.js"
        // defer` gives type "module", src "a.js" and an empty defer.
        result.emplace(std::move(name), std::move(value));
    }
}

// A missing or empty type counts as JavaScript, while a data block such as `application/json` does
// not and is left unrun.
bool isJavaScriptType(const std::map<std::string, std::string>& attributes)
{
    auto type = attributes.find("type");
    if (type == attributes.end() || type->second.empty())
        return true;
    auto value = tessik::asciiLowercased(type->second);
    return value == "text/javascript" || value == "application/javascript" || value == "module";
}

}  // namespace

// Collects the inline JavaScript of a page in document order. It searches a lower-cased copy but
// cuts from the original, so the positions in both must match. Scripts with a `src` are skipped,
// not fetched.
std::vector<std::string> WebPage::scriptBlocks(std::string_view html)
{
    std::vector<std::string> scripts;
    auto lower = tessik::asciiLowercased(html);
    std::size_t at = 0;
    while (at < lower.size()) {
        auto comment = lower.find("<!--", at);
        auto open = lower.find("<script", at);
        if (open == std::string::npos)
            break;
        // A comment that opens before the next script is jumped over, so scripts inside it are not
        // collected. One that never closes ends the search.
        if (comment != std::string::npos && comment < open) {
            auto end = lower.find("-->", comment + 4);
            at = end == std::string::npos ? lower.size() : end + 3;
            continue;
        }
        auto tagEnd = lower.find('>', open);
        if (tagEnd == std::string::npos)
            break;
        auto close = lower.find("</script", tagEnd + 1);
        // A script without a closing tag runs to the end of the text.
        auto bodyEnd = close == std::string::npos ? lower.size() : close;
        // The 7 is the length of `<script`. In `<script>a</script>` the tag ends at 7, leaving no
        // attributes, and the body is the one character from 8 to 9.
        auto tag = attributes(html.substr(open + 7, tagEnd - open - 7));
        if (!tag.contains("src") && isJavaScriptType(tag))
            scripts.emplace_back(html.substr(tagEnd + 1, bodyEnd - tagEnd - 1));
        // If the closing tag has no `>`, `npos` + 1 wraps to 0, which the check below takes as the
        // end rather than starting over.
        at = close == std::string::npos ? lower.size() : lower.find('>', close) + 1;
        if (at == 0)
            break;
    }
    return scripts;
}

// A null configuration is replaced by a new one, since `show` and `post` use it without a check.
WebPage::WebPage(std::shared_ptr<WebViewConfiguration> configuration)
    : configuration_(configuration ? std::move(configuration) : WebViewConfiguration::create())
{
}

// Defined where `ScriptContext` is a complete type, which destroying `context_` needs.
WebPage::~WebPage() = default;

void WebPage::loadHtmlString(std::string html, std::optional<net::Url> baseUrl)
{
    // Taking a new number makes any load still under way stale. The posted task carries it along
    // and is ignored if yet another load starts first.
    auto generation = ++generation_;
    url_ = baseUrl ? std::move(baseUrl) : net::Url::parse(kBlankPage);
    loading_ = true;
    RunLoop::main().post([weak = weak_from_this(), generation, html = std::move(html)] {
        if (auto self = weak.lock())
            self->show(generation, html);
    });
}

void WebPage::load(net::UrlRequest request)
{
    auto generation = ++generation_;
    url_ = request.url();
    loading_ = true;
    if (!session_)
        session_ = net::Session::create(*net::SessionConfiguration::create(net::SessionConfiguration::Kind::Default));
    session_->dataTask(std::move(request), [weak = weak_from_this(), generation](const net::TaskResult& result) {
        // The result moves to the main run loop before it touches the page, so the generation is
        // compared there and not in the session's callback.
        RunLoop::main().post([weak, generation, result] {
            auto self = weak.lock();
            // Checked here as well as in `show`, because a stale response would otherwise
            // overwrite the newer load's `url_`.
            if (!self || generation != self->generation_)
                return;
            if (result.error) {
                self->finish(generation, result.error);
                return;
            }
            // The response's address can differ from the requested one, for instance after a
            // redirect, and scripts should see the final one.
            if (result.response)
                self->url_ = result.response->url();
            self->show(generation, std::string(result.data.begin(), result.data.end()));
        });
    })->resume();
}

void WebPage::show(std::uint64_t generation, const std::string& html)
{
    if (generation != generation_)
        return;
    auto controller = configuration_->userContentController();
    auto href = url_ ? url_->absoluteString() : std::string(kBlankPage);
    std::weak_ptr<WebPage> weak = weak_from_this();
    // Replacing the context discards the previous page's script state. Handler names are read once
    // here, so a handler added later has no script object until the next load. The callbacks hold
    // the page weakly, because the page owns the context and a strong reference would form a
    // cycle.
    context_ = std::make_unique<ScriptContext>(href, controller->handlerNames(),
        ScriptContext::Callbacks {
            [weak](const std::string& level, const std::string& text) {
                if (auto self = weak.lock())
                    self->record({level, text});
            },
            [weak, href](const std::string& name, tessik::json::Json body) {
                if (auto self = weak.lock())
                    self->post(ScriptMessage {name, std::move(body), href});
            },
        });

    auto scripts = controller->userScripts();
    auto runUserScripts = [&](UserScript::InjectionTime time) {
        for (const auto& script : scripts) {
            if (script.injectionTime != time)
                continue;
            // An uncaught error goes to the console record and the next script still runs.
            if (auto error = context_->run(script.source))
                record({"error", *error});
        }
    };
    runUserScripts(UserScript::InjectionTime::AtDocumentStart);
    for (const auto& block : scriptBlocks(html)) {
        if (auto error = context_->run(block))
            record({"error", *error});
    }
    runUserScripts(UserScript::InjectionTime::AtDocumentEnd);
    finish(generation, std::nullopt);
}

void WebPage::finish(std::uint64_t generation, std::optional<net::UrlError> error)
{
    if (generation != generation_)
        return;
    // Reset before the callback, so a load started from inside it keeps its own loading state.
    loading_ = false;
    if (didFinish_)
        didFinish_(error);
}

void WebPage::record(ConsoleMessage message)
{
    // At the limit the oldest message makes room, so the record stays bounded and holds the latest
    // output.
    if (console_.size() >= kConsoleLimit)
        console_.erase(console_.begin());
    console_.push_back(std::move(message));
}

void WebPage::post(ScriptMessage message)
{
    // Delivered after the posting script has run on, as a page's messages are.
    RunLoop::main().post([weak = weak_from_this(), message = std::move(message)] {
        auto self = weak.lock();
        if (!self)
            return;
        auto controller = self->configuration_->userContentController();
        // The handler is looked up on delivery, so a message whose handler has since been removed
        // is dropped. The message carries the address captured in `show`, even if another load has
        // changed `url_`.
        if (auto handler = controller->handler(message.name))
            handler->didReceive(*controller, message);
    });
}

}  // namespace simkit::web
