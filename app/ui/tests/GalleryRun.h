#pragma once

// One run of a gallery program on its own virtual display with OpenGL (Mesa), and the
// comparison of each screenshot it saved with the committed reference.
// TESSIK_UPDATE_REFERENCES=1 writes the new screenshots over the references instead.
#include "testing/TemporaryDirectory.h"

#include <QImage>

#include <filesystem>
#include <string>

namespace varnel::ui::testing {

class GalleryRun {
public:
    // Runs `gallery --screenshots <temporary folder>` to its end.
    GalleryRun(std::string const& gallery, std::filesystem::path referenceDirectory);

    int exitCode() const { return exitCode_; }
    std::filesystem::path log() const { return directory_.path() / "gallery.log"; }
    QImage shot(std::string const& name) const;
    // The shot against its reference, with ScreenshotCompare's tolerance.
    void expectMatchesReference(std::string const& name) const;

private:
    std::string programName_;
    std::filesystem::path referenceDirectory_;
    tessik::testing::TemporaryDirectory directory_{"gallery-run"};
    int exitCode_ = -1;
};

}  // namespace varnel::ui::testing
