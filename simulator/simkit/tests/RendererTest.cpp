/*
 * Draws small view trees into bitmaps and reads pixels back to prove what was painted where. Each
 * window is given a white background and unhidden before it is drawn, so a pixel that isn't white
 * was painted by a subview. One test also sends the bitmap through the PNG encoder and decoder and
 * compares colours with a tolerance; the tests that read the rendered bitmap directly compare them
 * exactly.
 */
#include "simkit/Controls.h"
#include "simkit/Renderer.h"
#include "simkit/Window.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

// Colours survive 8-bit quantisation only approximately.
void expectColor(Color actual, Color expected)
{
    EXPECT_NEAR(actual.red, expected.red, 0.01);
    EXPECT_NEAR(actual.green, expected.green, 0.01);
    EXPECT_NEAR(actual.blue, expected.blue, 0.01);
    EXPECT_NEAR(actual.alpha, expected.alpha, 0.01);
}

TEST(RendererTest, TheWindowsPngDecodesToWindowSizeTimesScale)
{
    auto window = Window::create(Rect {0, 0, 390, 844});
    window->setBackgroundColor(Color::white());
    window->setHidden(false);
    auto box = View::create({10, 20, 100, 50});
    box->setBackgroundColor(Color::systemRed());
    window->addSubview(box);
    window->addSubview(Button::create("Sign In", {10, 100, 200, 44}));

    // Frames are in points, the bitmap in pixels: at scale 2 the window becomes 780 by 1688, and
    // the point (50, 40) is read at pixel (100, 80).
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto png = encodePng(renderWindow(*window, scale));
        ASSERT_TRUE(png.ok());
        auto decoded = decodePng(*png);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->width, static_cast<int>(390 * scale));
        EXPECT_EQ(decoded->height, static_cast<int>(844 * scale));
        // Inside the red box, and on the white background beside it.
        expectColor(decoded->pixel(static_cast<int>(50 * scale), static_cast<int>(40 * scale)), Color::systemRed());
        expectColor(decoded->pixel(static_cast<int>(200 * scale), static_cast<int>(40 * scale)), Color::white());
    }
}

TEST(RendererTest, HiddenViewsAndClippedContentAreNotDrawn)
{
    auto window = Window::create(Rect {0, 0, 100, 100});
    window->setBackgroundColor(Color::white());
    window->setHidden(false);
    auto hidden = View::create({0, 0, 50, 50});
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);
    auto clip = View::create({50, 50, 20, 20});
    clip->setClipsToBounds(true);
    // Covers (50, 50) to (90, 90) of the window, while its parent ends at (70, 70). So (60, 60) is
    // black, and (80, 80), inside the child but outside the parent, stays white.
    auto overflow = View::create({0, 0, 40, 40});
    overflow->setBackgroundColor(Color::black());
    clip->addSubview(overflow);
    window->addSubview(hidden);
    window->addSubview(clip);

    auto bitmap = renderWindow(*window, 1);
    EXPECT_EQ(bitmap.pixel(10, 10), Color::white());
    EXPECT_EQ(bitmap.pixel(60, 60), Color::black());
    EXPECT_EQ(bitmap.pixel(80, 80), Color::white());
}

TEST(RendererTest, ARoundedViewClipsItsSubviewsToItsCorners)
{
    auto window = Window::create(Rect {0, 0, 100, 100});
    window->setBackgroundColor(Color::white());
    window->setHidden(false);
    auto pill = View::create({10, 10, 80, 40});
    pill->layer()->cornerRadius = 20;
    pill->setClipsToBounds(true);
    auto fill = View::create({0, 0, 80, 40});
    fill->setBackgroundColor(Color::black());
    pill->addSubview(fill);
    window->addSubview(pill);

    auto bitmap = renderWindow(*window, 1);
    // The corner's circle has its centre at (30, 30) and a radius of 20. The pixel (11, 11) is
    // about 26 away and cut off; (30, 11) is about 19 away and kept.
    EXPECT_EQ(bitmap.pixel(11, 11), Color::white()) << "outside the rounded corner";
    EXPECT_EQ(bitmap.pixel(50, 30), Color::black());
    EXPECT_EQ(bitmap.pixel(30, 11), Color::black()) << "past the corner's curve";
}

TEST(RendererTest, TextInksItsBoxOnly)
{
    auto window = Window::create(Rect {0, 0, 200, 100});
    window->setBackgroundColor(Color::white());
    window->setHidden(false);
    auto label = Label::create("Checkout", {20, 20, 120, 30});
    label->setClipsToBounds(true);
    window->addSubview(label);

    auto bitmap = renderWindow(*window, 2);
    int inkInside = 0, inkOutside = 0;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixel(x, y) == Color::white())
                continue;
            // The label's box in pixels at scale 2: x from 20 * 2 to (20 + 120) * 2, y from 20 * 2
            // to (20 + 30) * 2, upper ends excluded.
            bool inside = x >= 40 && x < 280 && y >= 40 && y < 100;
            (inside ? inkInside : inkOutside)++;
        }
    }
    // A label that draws nothing would also leave no ink outside, so some ink inside is required.
    EXPECT_GT(inkInside, 100);
    EXPECT_EQ(inkOutside, 0);
}

TEST(RendererTest, GarbageIsNotAPng)
{
    auto decoded = decodePng({1, 2, 3, 4});
    EXPECT_FALSE(decoded.ok());
}

}  // namespace
}  // namespace simkit
