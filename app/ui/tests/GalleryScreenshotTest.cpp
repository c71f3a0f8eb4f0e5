// Runs the real ds-gallery on its own virtual display with OpenGL (Mesa) and compares
// each of its screenshots with the committed reference. DS_UPDATE_REFERENCES=1 writes
// the new screenshots over the references instead (look at them before committing).
#include "ScreenshotCompare.h"
#include "testing/TemporaryDirectory.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

char const* const kShots[] = {"tokens", "surfaces", "buttons", "status", "cards", "drawer-closed", "drawer-open",
    "controls", "controls-open", "icons"};

// One run of the gallery serves every check: starting it is the slow part.
class GalleryScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string const command = std::string("timeout 120 ") + DS_WITH_DISPLAY + " " + DS_GALLERY_PATH
            + " --screenshots " + directory_.path().string() + " >" + (directory_.path() / "gallery.log").string() + " 2>&1";
        exitCode_ = std::system(command.c_str());
    }

    QImage shot(std::string const& name) const
    {
        return QImage(QString::fromStdString((directory_.path() / (name + ".png")).string()))
            .convertToFormat(QImage::Format_RGB32);
    }

    void expectMatchesReference(std::string const& name) const
    {
        varnel::testing::expectMatchesReference(shot(name), fs::path(DS_REFERENCE_DIR) / (name + ".png"),
            "DS_UPDATE_REFERENCES", "ds-gallery-" + name);
    }

    tessik::testing::TemporaryDirectory directory_{"ds-gallery"};
    int exitCode_ = -1;
};

TEST_F(GalleryScreenshots, EveryShotMatchesItsReferenceAndGlowsRender)
{
    ASSERT_EQ(exitCode_, 0) << "see " << (directory_.path() / "gallery.log");
    for (char const* name : kShots)
        expectMatchesReference(name);

    // Glows are shader effects: a software renderer would leave the pixels around a
    // glowing button as plain background.
    QImage const buttons = shot("buttons");
    ASSERT_FALSE(buttons.isNull());
    QColor const background(buttons.pixel(600, 700));
    // Just left of the "Run Test" button's fill, at its middle.
    QColor const halo(buttons.pixel(19, 81));
    EXPECT_GT(halo.green(), background.green() + 12) << "no green glow beside the button";
    EXPECT_GT(halo.green(), halo.blue());
}

}  // namespace
