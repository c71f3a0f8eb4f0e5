#include "simkit/Layer.h"
#include "simkit/View.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

// An animation still to run may hold a layer or view whose parent is gone; taking it out of
// that parent then must touch nothing.
TEST(LayerTest, ALayerOrViewThatOutlivesItsParentStandsAlone)
{
    auto layer = Layer::create();
    auto view = View::create({0, 0, 10, 10});
    {
        auto superlayer = Layer::create();
        superlayer->addSublayer(layer);
        auto superview = View::create({0, 0, 100, 100});
        superview->addSubview(view);
        ASSERT_EQ(layer->superlayer(), superlayer.get());
    }
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_EQ(view->superview(), nullptr);
    layer->removeFromSuperlayer();
    view->removeFromSuperview();
}

}  // namespace
}  // namespace simkit
