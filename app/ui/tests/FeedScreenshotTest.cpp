// The real feed-gallery's screenshots (every row kind, a tool group open and closed, the
// report card, both forms of the activity log) against the committed references.
#include "GalleryRun.h"

#include <gtest/gtest.h>

namespace {

// Mended: the report shots hold a thinking row's glowing badge, which a row built ahead in the
// list's cache could keep without its glow under load; the feed now builds rows as they come
// into view. The first of the row's dots is lit with animations stopped.
TEST(FeedScreenshots, EveryShotMatchesItsReference)
{
    varnel::ui::testing::GalleryRun const run(FEED_GALLERY_PATH, FEED_REFERENCE_DIR);
    ASSERT_EQ(run.exitCode(), 0) << "see " << run.log();
    for (char const* name : {"rows", "group-open", "report", "report-closed", "log-strip", "log-full"})
        run.expectMatchesReference(name);
}

}  // namespace
