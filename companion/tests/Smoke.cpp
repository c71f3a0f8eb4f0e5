/*
 * Passes whenever the test program compiles, links and starts; it checks no behaviour.
 */
#include <gtest/gtest.h>
TEST(Companion, Builds) { SUCCEED(); }
