#include "infrastructure/protobuf/TypedJson.h"

#include <gtest/gtest.h>

#include "infrastructure/protobuf/tests/TestMessages.h"

namespace
{

// The text is signing input: its exact form (type name, field names, the
// blanks around the fields' object) must never drift.
TEST(TypedJson, WrapsTheFieldsByNameInAnObjectNamedByTheFullTypeName)
{
    Brix::Testing::CTestMessages messages;
    const auto inner = messages.Parse("test.Inner", R"(name: "n" secret: "s" level: 3)");
    EXPECT_EQ(Brix::Common::Protobuf::ProtobufMessageToTypedJson(*inner),
              R"({"test.Inner": {"secret":"s","name":"n","level":3} })");
    EXPECT_EQ(Brix::Common::Protobuf::ProtobufMessageToTypedJson(*messages.New("test.Empty")),
              R"({"test.Empty": {} })");
}

}  // namespace
