/*
 * Turns TESSIK_SHIPPED_TREE into a new path on every call.
 */
#include "testing/ShippedTree.h"

namespace tessik::testing {

std::filesystem::path shippedTree() { return TESSIK_SHIPPED_TREE; }

}  // namespace tessik::testing
