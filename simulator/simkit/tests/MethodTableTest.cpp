/*
 * Checks a table that finds a callable body by class name, method name and signature. Each test
 * builds its own MethodTable, so nothing carries over, and then calls or looks up bodies to see
 * which one is installed. Refused changes are checked as well as those that succeed.
 */
#include "simkit/MethodTable.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

TEST(MethodTableTest, SetImplementationReturnsTheOldBodyForTheNewOneToCall)
{
    MethodTable table;
    ASSERT_TRUE(table.add<int(int)>("Counter", "next", [](int n) { return n + 1; }));
    // Adding under a taken name is refused and keeps the first body: the 20 below is (1 + 1) * 10,
    // where the refused body would give 10.
    EXPECT_FALSE(table.add<int(int)>("Counter", "next", [](int n) { return n; }));

    auto original = table.implementation<int(int)>("Counter", "next");
    ASSERT_TRUE(original);
    auto replaced = table.setImplementation<int(int)>("Counter", "next",
        [original = *original](int n) { return original(n) * 10; });
    ASSERT_TRUE(replaced);
    EXPECT_EQ((table.call<int(int)>("Counter", "next", 1)), 20);
    EXPECT_EQ((*replaced)(1), 2);
}

TEST(MethodTableTest, ExchangeSwapsBodiesOfTheSameSignatureOnly)
{
    MethodTable table;
    table.add<int()>("Factory", "make", [] { return 1; });
    table.add<int()>("Factory", "hooked_make", [] { return 2; });
    table.add<long()>("Factory", "other", [] { return 3L; });

    EXPECT_FALSE(table.exchange("Factory", "make", "other"));
    EXPECT_FALSE(table.exchange("Factory", "make", "absent"));
    // Neither refused exchange has touched the body of make.
    EXPECT_EQ(table.call<int()>("Factory", "make"), 1);

    ASSERT_TRUE(table.exchange("Factory", "make", "hooked_make"));
    EXPECT_EQ(table.call<int()>("Factory", "make"), 2);
    EXPECT_EQ(table.call<int()>("Factory", "hooked_make"), 1);
}

TEST(MethodTableTest, LookupsWithAnotherSignatureFindNothing)
{
    MethodTable table;
    table.add<void(int)>("View", "layout", [](int) {});
    // The names match, but long instead of int is enough to find nothing.
    EXPECT_FALSE((table.implementation<void(long)>("View", "layout")));
    EXPECT_FALSE((table.setImplementation<void(long)>("View", "layout", [](long) {})));
    EXPECT_FALSE((table.implementation<void(int)>("Other", "layout")));
    EXPECT_TRUE(table.contains("View", "layout"));
}

}  // namespace
}  // namespace simkit
