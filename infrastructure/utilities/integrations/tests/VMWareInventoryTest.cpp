/*
 * Checks the decoding of percent-encoded names and the inventory tree that uses it. The tree test
 * links a virtual machine below a root, hands the root to a container and reads everything back
 * through the container.
 */
#include "infrastructure/utilities/integrations/VMWareInventory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Brix::Common::Library::VMWare;

namespace
{

// Only the first digit after the percent sign has to be hexadecimal: "%4g" yields the single byte
// 4, while "%g1" is refused below.
TEST(VMWareInventoryTest, UrlDecode)
{
    const struct
    {
        std::string input;
        std::string output;
    } cases[] = {{"a+b", "a b"},
                 {"%41", "A"},
                 {"x%2fy", "x/y"},
                 {"x%2Fy", "x/y"},
                 {"%4g", std::string(1, '\x04')},
                 {"plain", "plain"},
                 {"%25%2B", "%+"},
                 {"", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(UrlDecode(c.input), c.output);
    }
    // Decoding fails when fewer than two characters follow the percent sign or the first of them
    // is no hex digit. The message repeats the whole input, not just the bad part.
    for (const std::string input : {"50%", "a%4", "%zz", "%g1"})
        EXPECT_THAT([&] { UrlDecode(input); },
                    testing::ThrowsMessage<std::invalid_argument>("Bad argument for URL decode: " + input));
}

TEST(VMWareInventoryTest, TreeAccessors)
{
    auto root = std::make_shared<CNode>("Datacenters", "group-d1", 0);
    // The name goes in encoded, so the raw and the decoded form can be told apart further down.
    auto vm = std::make_shared<CVMNode>("web%2f01", "vm-42", "4213e2a1-0000-0000-0000-000000000001",
                                        "192.0.2.5", "web01.example");
    root->AddChild(vm);
    CNodeContainer container(root);
    ASSERT_EQ(container.GetRoot()->GetChildCount(), 1u);
    const auto child = container.GetRoot()->GetChild(0);
    EXPECT_EQ(child->GetKind(), CNode::kVirtualMachine);
    EXPECT_EQ(child->GetParent(), root.get());
    EXPECT_EQ(child->GetRawName(), "web%2f01");
    EXPECT_EQ(child->GetName(), "web/01");
    EXPECT_EQ(child->GetObjectId(), "vm-42");
    const auto* machine = dynamic_cast<const CVMNode*>(child.get());
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->GetUuid().size(), 36u);
    EXPECT_EQ(machine->GetHostName(), "web01.example");
    EXPECT_EQ(root->GetName(), "Datacenters");
    EXPECT_FALSE(root->GetParent());

    // A walk begins with one entry for the root. Its child index of -1 lies just before the first
    // child's index 0, and its path is empty although the root has a name.
    const auto walk = container.BeginWalk();
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_EQ(walk[0].node, root);
    EXPECT_EQ(walk[0].childIndex, -1);
    EXPECT_EQ(walk[0].path, "");
}

}  // namespace
