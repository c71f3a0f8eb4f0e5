// The help screen. It becomes a web page (with console output) once the web view is in
// place; until then it shows the same text natively.
#include "Screens.h"

namespace sampleapp {

namespace {

class HelpViewController : public simkit::ViewController {
public:
    HelpViewController() { setTitle("Help"); }
    std::string className() const override { return "SampleApp.HelpViewController"; }
    void viewDidLoad() override
    {
        auto text = simkit::Label::create("Questions? Write to help@sampleshop.test", {16, 24, view()->bounds().width() - 32, 24});
        view()->addSubview(text);
    }
};

}  // namespace

std::shared_ptr<simkit::ViewController> makeHelpPageScreen()
{
    return std::make_shared<HelpViewController>();
}

}  // namespace sampleapp
