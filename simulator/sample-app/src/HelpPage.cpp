// The help screen: a web page whose script writes to the console at every level.
#include "Screens.h"

#include "simkit/web/WebView.h"

namespace sampleapp {

namespace {

constexpr char kHelpPageUrl[] = "https://sampleshop.test/help";

// The calls mix texts with an object, a number and null, so the console output covers several
// argument types as well as levels.
constexpr char kHelpPage[] = R"HTML(<!DOCTYPE html>
<html>
<head><title>Help</title></head>
<body>
<h1>Help</h1>
<p>Questions? Write to help@sampleshop.test</p>
<script>
  console.log("Help page loaded", { section: "faq", articles: 3 });
  console.info("Help page info");
  console.debug("Help page debug", 42);
  console.warn("Help page: slow network");
  console.error("Help page: could not load chat", null);
</script>
</body>
</html>
)HTML";

class HelpViewController : public simkit::ViewController {
public:
    HelpViewController() { setTitle("Help"); }
    // Matches the name the app registers for this screen in its class registry.
    std::string className() const override { return "SampleApp.HelpViewController"; }
    void viewDidLoad() override
    {
        auto webView = simkit::web::WebView::create(view()->bounds());
        webView->setAutoresizingMask(simkit::View::kFlexibleWidth | simkit::View::kFlexibleHeight);
        webView->setAccessibilityIdentifier("help.web");
        // The markup comes from the string above; the URL serves as the page's address.
        webView->page().loadHtmlString(kHelpPage, simkit::net::Url::parse(kHelpPageUrl));
        view()->addSubview(webView);
    }
};

}  // namespace

// The class is local to this file, so other code gets the screen through this function as a plain
// ViewController.
std::shared_ptr<simkit::ViewController> makeHelpPageScreen()
{
    return std::make_shared<HelpViewController>();
}

}  // namespace sampleapp
