/*
 * Runs a gallery program once, in the constructor and through the shell, then reads its PNGs from
 * the temporary folder each time a shot is asked for.
 */
#include "GalleryRun.h"

#include "ScreenshotCompare.h"

#include <QString>

#include <cstdlib>

namespace varnel::ui::testing {

namespace fs = std::filesystem;

namespace {

QString qpath(fs::path const& path)
{
    return QString::fromStdString(path.string());
}

}  // namespace

GalleryRun::GalleryRun(std::string const& gallery, fs::path referenceDirectory)
    : programName_(fs::path(gallery).filename().string())
    , referenceDirectory_(std::move(referenceDirectory))
{
    // A gallery that hangs is ended after 120 seconds; stdout and stderr both land in the log.
    std::string const command = std::string("timeout 120 ") + DS_WITH_DISPLAY + " " + gallery + " --screenshots "
        + directory_.path().string() + " >" + log().string() + " 2>&1";
    exitCode_ = std::system(command.c_str());
}

QImage GalleryRun::shot(std::string const& name) const
{
    // A missing file gives a null image, which stays null through the conversion.
    return QImage(qpath(directory_.path() / (name + ".png"))).convertToFormat(QImage::Format_RGB32);
}

void GalleryRun::expectMatchesReference(std::string const& name) const
{
    varnel::testing::expectMatchesReference(shot(name), referenceDirectory_ / (name + ".png"),
        programName_ + "-" + name);
}

}  // namespace varnel::ui::testing
