#pragma once

// Compares what the app under test shows in a simulator with a Figma design frame, pixel
// by pixel: a simulator screenshot, the frame saved by the Claude Code CLI through the
// Figma desktop MCP server, the frame stretched to the screenshot's size, the differing
// pixels counted and painted into a difference image.
//
// Screenshot and frame live in a private scratch folder made for each comparison (0700,
// files 0600), so no frame of an earlier comparison or of another user is ever compared.

#include "core/platform/Signal.h"

#include "common/Base64.h"
#include "common/Png.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// A pixel matches while the red, green and blue levels (0 to 255) differ by this much or
// less in sum.
inline constexpr int kFigmaMatchDistance = 92;

struct PixelDiff {
    // The screenshot's size: matching pixels darkened to 30 %, the others red at 60 % alpha.
    std::optional<tessik::RgbaImage> diffImage;
    double mismatchPercentage = -1.0;  // 0 to 100; -1 when no comparison was made
    std::int64_t mismatchPixelCount = 0;
    std::int64_t totalPixels = 0;
};

// The frame stretched to the screenshot's size (its aspect ratio not kept), then compared.
PixelDiff pixelDiff(const tessik::RgbaImage& appImage, const tessik::RgbaImage& figmaImage);
// The comparison of two bitmaps at the screenshot's size; a pixel the frame's bitmap does
// not have counts as black.
PixelDiff compareBitmaps(const tessik::RgbaImage& appImage, const tessik::RgbaImage& frameBitmap);

// An https link to a design on figma.com (/design/ or /file/), printable ASCII only: the
// only kind of text handed to the Claude CLI in the frame prompt.
bool isFigmaDesignLink(std::string_view url);

class FigmaComparison {
public:
    struct ComparisonResult {
        tessik::Bytes appScreenshot;               // PNG
        std::optional<tessik::Bytes> figmaFrame;   // PNG as saved, before scaling
        std::optional<tessik::Bytes> diffImage;    // PNG, the screenshot's size
        double mismatchPercentage = -1.0;
        std::int64_t mismatchPixelCount = 0;
        std::int64_t totalPixels = 0;
    };

    struct Options {
        std::string xcrun = "xcrun";
        std::chrono::milliseconds screenshotTimeout{15000};
        // The Claude CLI's group is ended when this has passed.
        std::chrono::milliseconds claudeTimeout{30000};
        // Where the scratch folders are made; empty: the application's temporary folder.
        std::filesystem::path scratchParent;
    };

    static constexpr std::string_view kScreenshotFailed = "Failed to capture simulator screenshot";
    static constexpr std::string_view kInvalidScreenshot = "Invalid screenshot data";
    static constexpr std::string_view kNoFrame = "Could not fetch Figma frame. Ensure Figma Desktop MCP is running.";
    static constexpr std::string_view kNotADesignLink =
        "Not a Figma design link. Copy the frame's link (https://www.figma.com/design/...) from Figma.";

    FigmaComparison();
    explicit FigmaComparison(Options options);

    // Runs one comparison, blocking (call it on a worker); the outcome is left in result()
    // and error(). `changed` is emitted after each change of the three properties.
    void compare(const std::string& simulatorUDID, const std::string& figmaUrl,
                 const std::optional<std::string>& claudePath);

    bool isComparing() const;
    std::optional<ComparisonResult> result() const;
    std::optional<std::string> error() const;

    // Emitted on the comparing thread.
    Signal<> changed;

private:
    struct State {
        bool isComparing = false;
        std::optional<ComparisonResult> result;
        std::optional<std::string> error;
    };
    void update(const std::function<void(State&)>& change);
    void finish(std::optional<ComparisonResult> result, std::optional<std::string> error);
    std::optional<tessik::Bytes> takeSimulatorScreenshot(const std::filesystem::path& scratch,
                                                         const std::string& udid) const;
    std::optional<tessik::Bytes> fetchFigmaFrame(const std::filesystem::path& scratch, const std::string& url,
                                                 const std::string& claudePath) const;

    Options options_;
    mutable std::mutex mutex_;
    State state_;
};

}  // namespace varnel
