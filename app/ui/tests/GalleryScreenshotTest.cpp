// Runs the real ds-gallery on its own virtual display with OpenGL (Mesa) and compares
// each of its screenshots with the committed reference. DS_UPDATE_REFERENCES=1 writes
// the new screenshots over the references instead (look at them before committing).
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

// A pixel counts as changed when a channel differs by more than this (font hinting and
// blur rounding differ slightly between Mesa versions)...
constexpr int kChannelTolerance = 24;
// ...and a shot fails when more than this share of its pixels changed.
constexpr double kChangedPixelLimit = 0.005;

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

    // Compares one shot with its reference; keeps the shot and a diff beside the test
    // when it differs.
    void expectMatchesReference(std::string const& name) const
    {
        SCOPED_TRACE(name);
        QImage const actual = shot(name);
        ASSERT_FALSE(actual.isNull());
        QString const referencePath = QString::fromStdString((fs::path(DS_REFERENCE_DIR) / (name + ".png")).string());
        if (std::getenv("DS_UPDATE_REFERENCES")) {
            actual.save(referencePath);
            return;
        }
        QImage const reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(reference.isNull()) << "no reference " << referencePath.toStdString();
        ASSERT_EQ(actual.size(), reference.size());
        QImage diff(actual.size(), QImage::Format_RGB32);
        diff.fill(Qt::black);
        long changed = 0;
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x) {
                QRgb const a = actual.pixel(x, y);
                QRgb const r = reference.pixel(x, y);
                int const delta = std::max({std::abs(qRed(a) - qRed(r)), std::abs(qGreen(a) - qGreen(r)), std::abs(qBlue(a) - qBlue(r))});
                if (delta > kChannelTolerance) {
                    ++changed;
                    diff.setPixel(x, y, qRgb(255, 0, 255));
                }
            }
        }
        double const share = static_cast<double>(changed) / (actual.width() * actual.height());
        if (share > kChangedPixelLimit) {
            fs::path const kept = fs::current_path() / ("ds-gallery-" + name);
            actual.save(QString::fromStdString(kept.string() + "-actual.png"));
            diff.save(QString::fromStdString(kept.string() + "-diff.png"));
        }
        EXPECT_LE(share, kChangedPixelLimit) << changed << " pixels changed";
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
