/*
 * Pins down what counts as equal for two messages: field values, message type, and the same type
 * loaded into separate descriptor pools. The messages are built at run time by CTestMessages from
 * text, so a case is just a type name and two texts. The CTestMessages object owns the descriptors
 * behind its messages and is therefore declared before them in each test.
 */
#include "infrastructure/protobuf/ProtoMessageEquals.h"

#include "TestMessages.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Brix::Common::Protobuf::ProtoMessageEquals;
using Brix::Testing::CTestMessages;

TEST(ProtoMessageEquals, ComparesFieldValues)
{
    CTestMessages messages;
    struct Case
    {
        const char* type;
        const char* a;
        const char* b;
        bool equal;
    };
    // An unset field equals one set to its default: "" matches "count: 0", and also "inner {}".
    // Repeated fields compare by position, so [1, 2] differs from [2, 1]. Floating-point values
    // follow ==, which makes 0.0 equal to -0.0 and nan unequal even to itself.
    const Case cases[] = {
        {"test.Outer", "", "", true},
        {"test.Outer", "", "count: 0", true},
        {"test.Outer", "count: 1", "count: 2", false},
        {"test.Outer", "values: [1, 2]", "values: [1, 2]", true},
        {"test.Outer", "values: [1, 2]", "values: [2, 1]", false},
        {"test.Outer", "values: [1, 2]", "values: [1]", false},
        {"test.Outer", "ratio: 0.0", "ratio: -0.0", true},
        {"test.Outer", "ratio: nan", "ratio: nan", false},
        {"test.Outer", "token: \"ab\"", "token: \"abc\"", false},
        {"test.Outer", "blob: \"a\\000b\"", "blob: \"a\\000b\"", true},
        {"test.Outer", "blob: \"a\\000b\"", "blob: \"a\\000c\"", false},
        {"test.Outer", "", "inner {}", true},
        {"test.Outer", "", "inner { level: 0 name: \"\" }", true},
        {"test.Outer", "inner { level: 3 }", "inner { level: 4 }", false},
        {"test.Outer", "items { name: \"x\" } items { name: \"y\" }",
         "items { name: \"x\" } items { name: \"y\" }", true},
        {"test.Outer", "items { name: \"x\" } items { name: \"y\" }",
         "items { name: \"y\" } items { name: \"x\" }", false},
        {"test.Outer", "tags { key: \"a\" value: 1 }", "tags { key: \"a\" value: 1 }", true},
        {"test.Outer", "tags { key: \"a\" value: 1 }", "tags { key: \"a\" value: 2 }", false},
        {"test.Floats", "f: 1.5", "f: 1.5", true},
        {"test.Floats", "d: [1, nan]", "d: [1, nan]", false},
        {"test.Empty", "", "", true},
    };
    for (const auto& c : cases)
    {
        const auto a = messages.Parse(c.type, c.a);
        const auto b = messages.Parse(c.type, c.b);
        // Both argument orders are checked, so a comparison that looks just at the fields set on
        // its left side would fail on pairs such as "" and "inner {}" or [1, 2] and [1].
        EXPECT_EQ(ProtoMessageEquals(*a, *b), c.equal) << c.type << " {" << c.a << "} vs {" << c.b << "}";
        EXPECT_EQ(ProtoMessageEquals(*b, *a), c.equal) << c.type << " {" << c.b << "} vs {" << c.a << "}";
    }
}

TEST(ProtoMessageEquals, MessagesOfDifferentTypesAreUnequal)
{
    CTestMessages messages;
    EXPECT_FALSE(ProtoMessageEquals(*messages.New("test.Outer"), *messages.New("test.Inner")));
    // The same short name in another package is another type.
    EXPECT_FALSE(ProtoMessageEquals(*messages.New("test.Inner"), *messages.New("other.Inner")));
    // Neither type has a field, so the type itself is the one thing that can make these two
    // unequal.
    EXPECT_FALSE(ProtoMessageEquals(*messages.New("test.Empty"), *messages.New("other.Empty")));
}

TEST(ProtoMessageEquals, TheSameTypeFromAnotherPoolComparesByFieldNumber)
{
    // Two pools give two different descriptor objects for test.Outer, so comparing descriptor
    // pointers would wrongly report a difference here.
    CTestMessages first;
    CTestMessages second;
    const auto a = first.Parse("test.Outer", "count: 5 inner { name: \"n\" }");
    EXPECT_TRUE(ProtoMessageEquals(*a, *second.Parse("test.Outer", "count: 5 inner { name: \"n\" }")));
    EXPECT_FALSE(ProtoMessageEquals(*a, *second.Parse("test.Outer", "count: 5 inner { name: \"m\" }")));
}
}  // namespace
