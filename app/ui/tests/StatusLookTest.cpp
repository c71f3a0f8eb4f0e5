// Every status the core gives a live test case has its look, and a raw value the core
// does not know looks pending rather than failing the view.
#include "StatusLook.h"

#include <gtest/gtest.h>

namespace {

using varnel::TCStatus;

// The expected look of one status. The two icons are kept apart because the same status can have a
// different symbol in each place; an empty railIcon expects an empty icon name.
struct Look {
    TCStatus status;
    DsColor::Value color;
    char const* railIcon;
    char const* cardIcon;
};

constexpr Look kLooks[] = {
    {TCStatus::pending, DsColor::TextGhost, "circle", "circle"},
    {TCStatus::running, DsColor::NeonBlue, "", "circle.dotted"},
    {TCStatus::pass, DsColor::NeonGreen, "checkmark", "checkmark.circle.fill"},
    {TCStatus::fail, DsColor::NeonRed, "xmark", "xmark.circle.fill"},
    {TCStatus::warn, DsColor::NeonAmber, "minus", "exclamationmark.circle.fill"},
    {TCStatus::skip, DsColor::NeonAmber, "minus", "exclamationmark.circle.fill"},
};

TEST(StatusLook, EveryCoreStatusHasItsLook)
{
    // A status added to kAllTCStatuses without a row here makes the sizes differ and stops the
    // test before the loop.
    ASSERT_EQ(std::size(kLooks), varnel::kAllTCStatuses.size());
    StatusLook const look;
    for (auto const& expected : kLooks) {
        QString const raw = QString::fromStdString(std::string(varnel::rawValue(expected.status)));
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(look.color(raw), expected.color);
        EXPECT_EQ(look.railIcon(raw).toStdString(), expected.railIcon);
        EXPECT_EQ(look.cardIcon(raw).toStdString(), expected.cardIcon);
    }
}

TEST(StatusLook, UnknownRawValuesLookPending)
{
    StatusLook const look;
    // The near misses of "pass" show that the match is exact: a capital letter or a longer word
    // gets the pending colour and circle, as do empty text and markup.
    for (char const* raw : {"", "Pass", "passed", "<b>x</b>"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(look.color(QString::fromLatin1(raw)), DsColor::TextGhost);
        EXPECT_EQ(look.cardIcon(QString::fromLatin1(raw)).toStdString(), "circle");
    }
}

}  // namespace
