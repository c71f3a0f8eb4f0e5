// The real feed-gallery's screenshots (every row kind, a tool group open and closed, the
// report card, both forms of the activity log) against the committed references.
#include "GalleryRun.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedScreenshots, EveryShotMatchesItsReference)
{
    varnel::ui::testing::GalleryRun const run(FEED_GALLERY_PATH, FEED_REFERENCE_DIR);
    ASSERT_EQ(run.exitCode(), 0) << "see " << run.log();
    for (char const* name : {"rows", "group-open", "report", "report-closed", "log-strip", "log-full"})
        run.expectMatchesReference(name);
}

}  // namespace
