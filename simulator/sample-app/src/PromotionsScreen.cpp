// The promotions screen carries two accessibility faults on purpose, for audits to find: a
// banner image whose description is only a blank, and a close button under 44 points.
#include "Screens.h"

#include "simkit/ImageView.h"

namespace sampleapp {

namespace {

using namespace simkit;

class PromotionsViewController : public ViewController {
public:
    PromotionsViewController() { setTitle("Promotions"); }
    std::string className() const override { return "SampleApp.PromotionsViewController"; }

    void viewDidLoad() override
    {
        auto& root = view();
        double width = root->bounds().width();

        auto banner = ImageView::create(Image {"spring-sale", {342, 160}, Color::systemBlue()}, {24, 24, width - 48, 160});
        banner->setIsAccessibilityElement(true);
        banner->setAccessibilityLabel(" ");  // the fault: a caption that was never written
        banner->setAccessibilityIdentifier("promotions.banner");

        auto close = Button::create("x", {width - 52, 32, 24, 24});
        close->setAccessibilityLabel("Close");
        close->setAccessibilityIdentifier("promotions.close");
        close->addAction(events::kTouchUpInside, [this](Control&) {
            if (auto* nav = navigationController())
                nav->popViewController(true);
        });

        auto heading = Label::create("Spring Sale", {24, 200, width - 48, 32});
        heading->setFont({24, Font::Weight::Bold});
        heading->setAccessibilityTraits(traits::kHeader | traits::kStaticText);
        auto details = Label::create("20% off all bags and bottles", {24, 236, width - 48, 24});

        auto shop = Button::create("Shop the Sale", {24, 280, width - 48, 50});
        shop->setAccessibilityIdentifier("promotions.shop");
        shop->setBackgroundColor(Color::systemBlue());
        shop->setTitleColor(Color::white());
        shop->layer()->cornerRadius = 10;

        for (auto& v : std::initializer_list<std::shared_ptr<View>> {banner, close, heading, details, shop})
            root->addSubview(v);
    }
};

}  // namespace

std::shared_ptr<ViewController> makePromotionsScreen()
{
    return std::make_shared<PromotionsViewController>();
}

}  // namespace sampleapp
