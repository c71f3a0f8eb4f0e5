#pragma once

#include "simkit/View.h"
#include "simkit/web/UserContentController.h"
#include "simkit/web/WebPage.h"

#include <memory>

namespace simkit::web {

// A view that shows a web page. Web views are created through the method table
// (hooks::kWebViewClass, hooks::kWebViewInit), so a library loaded into the app can
// exchange the creation for its own and, say, add scripts to every configuration first.
class WebView : public View {
public:
    using Initializer = std::shared_ptr<WebView>(Rect frame, std::shared_ptr<WebViewConfiguration> configuration);

    // Through the method table; a null configuration means a fresh one.
    static std::shared_ptr<WebView> create(Rect frame, std::shared_ptr<WebViewConfiguration> configuration = nullptr);

    WebView(Rect frame, std::shared_ptr<WebViewConfiguration> configuration);
    std::string className() const override { return "WKWebView"; }

    const std::shared_ptr<WebViewConfiguration>& configuration() const { return page_->configuration(); }
    // The document: load HTML or a URL, read the address and the page's console.
    WebPage& page() const { return *page_; }

private:
    std::shared_ptr<WebPage> page_;
};

}  // namespace simkit::web
