/*
 * Checks that a dotted path finds the node at its end, be it a leaf or an inner node, and that a
 * path with a missing step finds nothing.
 */
#include "infrastructure/utilities/PropertyTreeHelpers.h"

#include <gtest/gtest.h>

using boost::property_tree::ptree;
using Brix::Common::Library::FindPropertyTreeChild;

TEST(PropertyTreeHelpersTest, FindsChildrenByDottedPath)
{
    ptree tree;
    tree.put("a.b.c", "deep");
    tree.put("x", "top");
    ASSERT_TRUE(FindPropertyTreeChild(tree, "a.b.c"));
    EXPECT_EQ(FindPropertyTreeChild(tree, "a.b.c")->data(), "deep");
    EXPECT_EQ(FindPropertyTreeChild(tree, "x")->data(), "top");
    EXPECT_EQ(FindPropertyTreeChild(tree, "a.b")->size(), 1u);
    EXPECT_FALSE(FindPropertyTreeChild(tree, "a.c"));
    EXPECT_FALSE(FindPropertyTreeChild(tree, "a.b.c.d"));
}
