#include "simkit/web/WebView.h"

#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"

namespace simkit::web {
namespace {

// In the method table from the moment simkit is loaded, before any library loaded with the
// app looks it up.
const bool kInitializerRegistered = MethodTable::shared().add<WebView::Initializer>(hooks::kWebViewClass,
    hooks::kWebViewInit, [](Rect frame, std::shared_ptr<WebViewConfiguration> configuration) {
        return std::make_shared<WebView>(frame, std::move(configuration));
    });

}  // namespace

std::shared_ptr<WebView> WebView::create(Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
{
    if (!configuration)
        configuration = WebViewConfiguration::create();
    return MethodTable::shared().call<Initializer>(hooks::kWebViewClass, hooks::kWebViewInit, frame, std::move(configuration));
}

WebView::WebView(Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : View(frame)
    , page_(std::make_shared<WebPage>(std::move(configuration)))
{
}

}  // namespace simkit::web
