/*
 * Checks the comparison, the naming rules and the saving of baselines. Most images come from one
 * helper that paints a flat colour, changes a given number of leading pixels and encodes the
 * result, so the comparisons run through real PNG decoding. The threshold cases sit just on either
 * side of each limit. The saving tests write into a temporary directory, read the stored file back
 * and count the folder's entries.
 */
#include "visual/VisualDiff.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

namespace tessik::mcp::visual {
namespace {

using tessik::testing::TemporaryDirectory;

// A width x height image of one colour; the first `changed` pixels in another.
Bytes image(std::uint32_t width, std::uint32_t height, std::size_t changed = 0, std::uint8_t delta = 200,
            std::size_t channel = 0) {
    Pixels pixels{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t i = 0; i < pixels.rgba.size(); i += 4) {
        // With alpha 255, premultiplying leaves the colours as they are, so the comparison sees
        // exactly the values set here.
        pixels.rgba[i] = 20, pixels.rgba[i + 1] = 40, pixels.rgba[i + 2] = 60, pixels.rgba[i + 3] = 255;
        // The sum may wrap around a byte: blue 60 plus 200 is 260 and is stored as 4. That is
        // still 56 away from 60, so the pixel counts as changed.
        if (i / 4 < changed) pixels.rgba[i + channel] = static_cast<std::uint8_t>(pixels.rgba[i + channel] + delta);
    }
    return encodePng(pixels);
}

TEST(VisualDiff, ShareOfChangedPixelsAgainstTheThreshold) {
    struct Case {
        const char* name;
        std::size_t changed;  // of 10,000 pixels
        std::uint8_t delta;
        std::size_t channel;  // 0 red, 1 green, 2 blue, 3 alpha
        double percentage;
        bool passed;
    };
    const Case kCases[] = {
        {"identical", 0, 200, 0, 0.0, true},
        {"5.00% passes", 500, 200, 1, 5.0, true},
        {"5.01% fails", 501, 200, 2, 5.01, false},
        {"a channel off by 10 is the same", 10000, 10, 0, 0.0, true},
        {"a channel off by 11 differs", 10000, 11, 0, 100.0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = compare(image(100, 100, c.changed, c.delta, c.channel), image(100, 100), 5.0);
        ASSERT_TRUE(result);
        EXPECT_DOUBLE_EQ(result->diffPercentage, c.percentage);
        EXPECT_EQ(result->passed, c.passed);
        EXPECT_EQ(result->totalPixels, 10000);
        // The expected count is worked back from the percentage, which holds only for 10,000
        // pixels: 5.01 * 100 + 0.5 is cut to 501. The added half absorbs a product that lands
        // slightly below the whole number.
        EXPECT_EQ(result->diffPixels, static_cast<std::int64_t>(c.percentage * 100 + 0.5));
    }
    // A threshold of 0 still lets identical images pass, because the limit itself is included.
    auto zero = compare(image(10, 10), image(10, 10), 0.0);
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->passed);
}

TEST(VisualDiff, OnlyAlphaDifferingIsTheSamePixelWhenColoursAgree) {
    // Fully transparent black against transparent black with another alpha-free colour:
    // premultiplied colours are what is compared.
    Pixels a{1, 1, {0, 0, 0, 0}}, b{1, 1, {0, 0, 0, 5}};
    // Black stays black at either alpha, as (0 * 5 + 127) / 255 is 0; the alpha bytes 0 and 5 are
    // never compared with each other.
    auto result = compare(encodePng(a), encodePng(b), 0.0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->diffPixels, 0);
}

TEST(VisualDiff, TheLargerImageIsShrunkToTheCommonSize) {
    // In a flat colour, scaling cannot bring in differences, so the expected count is exactly 0
    // despite the unequal sizes.
    auto result = compare(image(1179, 2556), image(1170, 2532), 5.0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->totalPixels, 1170 * 2532);
    EXPECT_EQ(result->diffPixels, 0);
    // Width and height are minimised separately, which gives 10 by 10 here, a size neither image
    // has.
    auto wide = compare(image(40, 10), image(10, 40), 5.0);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->totalPixels, 100);
}

TEST(VisualDiff, BytesThatAreNotAPngGiveNoResult) {
    // Bad bytes are tried once on each side, since either failed decode must stop the comparison.
    EXPECT_FALSE(compare(bytesFromString("not a png"), image(2, 2), 5.0));
    EXPECT_FALSE(compare(image(2, 2), Bytes{}, 5.0));
}

// Safe form: names from outside stay inside the baselines folder.
TEST(VisualDiff, BaselinePathsStayUnderTheirFolder) {
    EXPECT_EQ(screenFileName("Settings/Profile"), "Settings_Profile");
    // Slashes are replaced first, giving ".._.._etc_passwd"; then each ".." becomes "__", which
    // makes six underscores in front.
    EXPECT_EQ(screenFileName("../../etc/passwd"), "______etc_passwd");
    // The explicit length keeps the zero byte in the string, which would otherwise end after "a".
    EXPECT_EQ(screenFileName(std::string("a\0b", 3)), "a_b");
    EXPECT_EQ(screenFileName(""), "_");
    EXPECT_EQ(screenFileName(".."), "__");
    // A space is refused here although screen names may keep theirs.
    for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b", "a b"}) EXPECT_FALSE(isValidBundleId(bad)) << bad;
    EXPECT_TRUE(isValidBundleId("com.example.shop"));
    EXPECT_EQ(baselinePath("/b", "com.x", "Home"), std::filesystem::path("/b/com.x/Home.png"));
}

TEST(VisualDiff, SavingReplacesTheBaselineWhole) {
    TemporaryDirectory folder;
    auto path = baselinePath(folder.path(), "com.x", "Home");
    ASSERT_TRUE(saveBaseline(image(3, 3), path));
    ASSERT_TRUE(saveBaseline(image(4, 4), path));
    std::ifstream file(path, std::ios::binary);
    Bytes stored(std::istreambuf_iterator<char>(file), {});
    // The expected bytes are encoded afresh, so this relies on equal pixels giving equal PNG
    // bytes.
    EXPECT_EQ(stored, image(4, 4));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);  // no temporary left
}

// Two checks of one screen at once (standard I/O and HTTP in one process) once wrote the
// same temporary file, named by process only, and could leave a mix of both images.
TEST(VisualDiff, SavesOfOneScreenAtOnceLeaveOneWholeImage) {
    TemporaryDirectory folder;
    auto path = baselinePath(folder.path(), "com.x", "Home");
    // The two images differ in size and content, so a file mixed from both would match neither.
    const Bytes images[] = {image(64, 64), image(96, 96, 500)};
    // Each round makes 2 threads times 5 saves, 200 saves over the whole test, to give overlaps
    // many chances.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> writers;
        for (const auto& png : images)
            writers.emplace_back([&path, &png] {
                for (int i = 0; i < 5; ++i) EXPECT_TRUE(saveBaseline(png, path));
            });
        // Both threads must be finished before the file is read, and they also hold references to
        // `path` and the images.
        for (auto& writer : writers) writer.join();
        std::ifstream file(path, std::ios::binary);
        Bytes stored(std::istreambuf_iterator<char>(file), {});
        // Which thread renames last depends on timing, so either image is accepted as long as it
        // is whole.
        ASSERT_TRUE(stored == images[0] || stored == images[1]) << "round " << round;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);  // no temporary left
}

}  // namespace
}  // namespace tessik::mcp::visual
