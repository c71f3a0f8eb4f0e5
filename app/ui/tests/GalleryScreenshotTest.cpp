// The real ds-gallery's screenshots against the committed references.
#include "GalleryRun.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

char const* const kShots[] = {"tokens", "surfaces", "buttons", "status", "cards", "drawer-closed", "drawer-open",
    "controls", "controls-open", "icons"};

// One run of the gallery serves every check: starting it is the slow part.
class GalleryScreenshots : public ::testing::Test {
protected:
    varnel::ui::testing::GalleryRun run_{DS_GALLERY_PATH, DS_REFERENCE_DIR};
};

TEST_F(GalleryScreenshots, EveryShotMatchesItsReferenceAndGlowsRender)
{
    ASSERT_EQ(run_.exitCode(), 0) << "see " << run_.log();
    for (char const* name : kShots)
        run_.expectMatchesReference(name);

    // Glows are shader effects: a software renderer would leave the pixels around a
    // glowing button as plain background.
    QImage const buttons = run_.shot("buttons");
    ASSERT_FALSE(buttons.isNull());
    QColor const background(buttons.pixel(600, 700));
    // Just left of the "Run Test" button's fill, at its middle.
    QColor const halo(buttons.pixel(19, 81));
    EXPECT_GT(halo.green(), background.green() + 12) << "no green glow beside the button";
    EXPECT_GT(halo.green(), halo.blue());
}

}  // namespace
