/*
 * Exercises the handling of marked protobuf fields: reading the marks, removing or masking marked
 * values, and restoring removed ones from a stored message. The tests parse small messages from
 * text, run one operation and compare the result with an expected message, mostly through its
 * printed form. Removal and merging belong together, since a message stripped of internal values
 * and then edited gets them back by merging with the stored one. CopyField is tested alone for its
 * path rules and for the exact text of its errors.
 */
#include "infrastructure/protobuf/ProtobufManager.h"

#include "infrastructure/protobuf/ProtoMessageEquals.h"

#include "TestMessages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace gp = google::protobuf;
using Brix::Common::Protobuf::CProtobufManager;
using Brix::Common::Protobuf::IsProductInternalField;
using Brix::Common::Protobuf::IsSensitiveField;
using Brix::Common::Protobuf::MakeSanitizedCopy;
using Brix::Common::Protobuf::ProtoMessageEquals;
using Brix::Common::Protobuf::ToSanitizedDebugString;
using Brix::Testing::CTestMessages;

// Printing shows which fields are present, so it is stricter than ProtoMessageEquals: "items {}"
// or an explicit "count: 0" is visible here, while equality treats a default like an unset field.
std::string Text(const gp::Message& message)
{
    return message.ShortDebugString();
}

// A product-internal field also counts as sensitive: Inner.secret carries just the internal mark,
// yet both answers are true. The reverse does not hold, as Outer.login is sensitive but not
// internal. other.Inner.secret has the same name without marks and gets false twice, so the marks
// decide and not the name.
TEST(FieldPolicies, OptionsReadByNumber)
{
    CTestMessages messages;
    struct Case
    {
        const char* type;
        const char* field;
        bool productInternal;
        bool sensitive;
    };
    const Case cases[] = {
        {"test.Inner", "secret", true, true},  {"test.Inner", "name", false, false},
        {"test.Inner", "created", true, true}, {"test.Outer", "token", true, true},
        {"test.Outer", "login", false, true},  {"test.Outer", "blob", false, true},
        {"test.Outer", "count", false, false}, {"other.Inner", "secret", false, false},
    };
    for (const auto& c : cases)
    {
        const auto* field = messages.Field(c.type, c.field);
        EXPECT_EQ(IsProductInternalField(field), c.productInternal) << c.type << "." << c.field;
        EXPECT_EQ(IsSensitiveField(field), c.sensitive) << c.type << "." << c.field;
    }
}

// Internal fields are cleared at any depth used here, in single and repeated messages, but the
// list names just the top-level one: inner.secret, inner.created and the secrets in items vanish
// without being reported. The second item loses its sole field and stays as "items {}", which
// keeps element positions stable for a later merge by index. The login stays because it is
// sensitive, not internal.
TEST(RemoveProductInternalFields, ClearsNestedFieldsAndReportsTopLevelNames)
{
    CTestMessages messages;
    auto m = messages.Parse("test.Outer", R"(
        count: 3 token: "t" login: "admin"
        inner { secret: "s" name: "n" created: 7 }
        items { secret: "a" name: "x" } items { secret: "b" }
        fixed { secret: "f" name: "kept" })");
    std::vector<std::string> removed;
    CProtobufManager::RemoveProductInternalFields(m.get(), &removed);
    EXPECT_EQ(Text(*m), Text(*messages.Parse("test.Outer", R"(
        count: 3 login: "admin" inner { name: "n" } items { name: "x" } items {} fixed { name: "kept" })")));
    EXPECT_THAT(removed, testing::ElementsAre("test.Outer.token"));

    // A null message is accepted, and the list keeps its one earlier entry: it is neither emptied
    // nor extended.
    CProtobufManager::RemoveProductInternalFields(nullptr, &removed);
    EXPECT_EQ(removed.size(), 1u);
}

// String and bytes values become "***", whatever their length, while numbers cannot hold that text
// and are cleared: pin 1234 and created 7 disappear. Unmarked values such as count and level stay.
// A sensitive field that was not set gets no mask, so the second item still shows just its name.
TEST(OverwriteSensitiveFields, MasksTextsAndClearsOtherValues)
{
    CTestMessages messages;
    const auto original = messages.Parse("test.Outer", R"(
        count: 3 token: "t" login: "admin" blob: "\001\002" pin: 1234
        inner { secret: "s" created: 7 level: 2 } items { secret: "a" } items { name: "x" })");
    const std::string before = Text(*original);

    const auto copy = MakeSanitizedCopy(*original);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Text(*copy), Text(*messages.Parse("test.Outer", R"(
        count: 3 token: "***" login: "***" blob: "***"
        inner { secret: "***" level: 2 } items { secret: "***" } items { name: "x" })")));
    // The debug string must match the masked copy exactly, so both ways of sanitizing give the
    // same result.
    EXPECT_EQ(ToSanitizedDebugString(*original), Text(*copy));
    EXPECT_EQ(Text(*original), before) << "the message passed in is not changed";
    EXPECT_THAT(ToSanitizedDebugString(*original), testing::Not(testing::HasSubstr("admin")));

    // Null is accepted without an exception.
    CProtobufManager::OverwriteSensitiveFields(nullptr);
}

// The optional number pin can be cleared, but key is a required uint64, and a set value of 42
// makes masking fail. The failure shows differently per entry point: MakeSanitizedCopy returns
// null, ToSanitizedDebugString returns a fixed marker instead of the message, and
// OverwriteSensitiveFields throws.
TEST(OverwriteSensitiveFields, ARequiredSecretThatIsNotTextCannotBeMasked)
{
    CTestMessages messages;
    auto holder = messages.Parse("test.Holder", R"(note: "n" held { key: 42 })");
    EXPECT_FALSE(MakeSanitizedCopy(*holder));
    EXPECT_EQ(ToSanitizedDebugString(*holder), "!!<sensitive_field_protection_failed>!!");
    EXPECT_EQ(std::string(Brix::Common::Protobuf::SensitiveFieldProtectionFailed).size(), 39u);
    try
    {
        CProtobufManager::OverwriteSensitiveFields(holder.get());
        // Reached when nothing was thrown; it records the failure and leaves the test.
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(),
                     "CProtobufManager: OverwriteSensitiveFields: Field of this type can not be modified.");
    }
    // Unset, it is simply not masked.
    EXPECT_EQ(ToSanitizedDebugString(*messages.Parse("test.Holder", R"(note: "n")")), "note: \"n\"");
}

// Internal values missing from the edited message come from the same place in the stored one, with
// repeated elements paired by index. Item 0 receives "s0" and 100, item 1 keeps its "own" secret,
// and item 2 has no stored partner, so it stays as it was. The new login "admin2" survives because
// login is not an internal field.
TEST(MergeProductInternalFields, RestoresMissingValuesByPathAndIndex)
{
    CTestMessages messages;
    const auto stored = messages.Parse("test.Outer", R"(
        token: "stored-token" login: "admin"
        inner { secret: "stored-inner" created: 11 }
        items { secret: "s0" created: 100 } items { secret: "s1" })");
    auto edited = messages.Parse("test.Outer", R"(
        login: "admin2"
        inner { name: "renamed" }
        items { name: "e0" } items { name: "e1" secret: "own" } items { name: "e2" })");
    CProtobufManager::MergeProductInternalFields(stored.get(), edited.get());
    EXPECT_EQ(Text(*edited), Text(*messages.Parse("test.Outer", R"(
        token: "stored-token" login: "admin2"
        inner { secret: "stored-inner" name: "renamed" created: 11 }
        items { secret: "s0" name: "e0" created: 100 } items { secret: "own" name: "e1" } items { name: "e2" })")));
}

// Merging fills gaps and never replaces a value here: "new" and "new-inner" both win over the
// stored texts.
TEST(MergeProductInternalFields, KeepsValuesThatTheEditedMessageBrings)
{
    CTestMessages messages;
    const auto stored = messages.Parse("test.Outer", R"(token: "stored" inner { secret: "old" })");
    auto edited = messages.Parse("test.Outer", R"(token: "new" inner { secret: "new-inner" })");
    const std::string expected = Text(*edited);
    CProtobufManager::MergeProductInternalFields(stored.get(), edited.get());
    EXPECT_EQ(Text(*edited), expected);
    // An edited message without the nested message gets nothing below it.
    auto bare = messages.Parse("test.Outer", R"(token: "new")");
    // The stored message has inner.secret, but merging does not create an inner message in the
    // target to hold it.
    CProtobufManager::MergeProductInternalFields(stored.get(), bare.get());
    EXPECT_TRUE(ProtoMessageEquals(*bare, *messages.Parse("test.Outer", R"(token: "new")")));
}

TEST(MergeProductInternalFields, NullMessages)
{
    CTestMessages messages;
    const auto stored = messages.Parse("test.Outer", R"(token: "t")");
    // A null target is accepted quietly, whereas a null source below is an error.
    CProtobufManager::MergeProductInternalFields(stored.get(), nullptr);
    auto edited = messages.Parse("test.Outer", R"(count: 1)");
    // The inner catch compares the text and then rethrows, so that EXPECT_THROW can still check
    // the exception type.
    EXPECT_THROW(
        {
            try
            {
                CProtobufManager::MergeProductInternalFields(nullptr, edited.get());
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "CProtobufManager: CopyField: Source message is not specified.");
                throw;
            }
        },
        std::runtime_error);
}

// A path is a list of steps from the source message, pairing a field name with an element index,
// where -1 stands for no index. The field argument, in contrast, names the field to write directly
// in the target.
TEST(CopyField, FailuresNameTheirCause)
{
    CTestMessages messages;
    auto source = messages.Parse(
        "test.Outer", R"(count: 4 token: "t" inner { secret: "s" level: 2 } items { secret: "i" })");
    auto target = messages.New("test.Outer");
    auto innerTarget = messages.New("test.Inner");
    const auto* token = messages.Field("test.Outer", "token");
    const auto* count = messages.Field("test.Outer", "count");
    const auto* level = messages.Field("test.Inner", "level");
    using Path = CProtobufManager::FieldPath;
    struct Case
    {
        // The rows borrow their messages, so the owning pointers above have to outlive the table.
        gp::Message* target;
        const gp::FieldDescriptor* field;
        Path path;
        const gp::Message* source;
        const char* text;
    };
    // Rows differ from a working call in the one point their text names. An index on the last step
    // is refused, as in {"token", 0}. Copying count to count has matching types and still fails,
    // because int32 is not a supported type, and the same holds for the nested level. The last row
    // tries to step from the string token into "x".
    const Case cases[] = {
        {nullptr,
         token,
         {{"token", -1}},
         source.get(),
         "CProtobufManager: CopyField: Target message is not specified."},
        {target.get(),
         nullptr,
         {{"token", -1}},
         source.get(),
         "CProtobufManager: CopyField: Target field descriptor is not specified."},
        {target.get(),
         token,
         {{"token", -1}},
         nullptr,
         "CProtobufManager: CopyField: Source message is not specified."},
        {target.get(),
         token,
         {{"missing", -1}},
         source.get(),
         "CProtobufManager: CopyField: Field not found in the source protobuf."},
        {target.get(),
         token,
         {{"token", 0}},
         source.get(),
         "CProtobufManager: CopyField: Copying of an element with a certain index is not supported."},
        {target.get(),
         token,
         {{"count", -1}},
         source.get(),
         "CProtobufManager: CopyField: Source and target field types are not the same."},
        {target.get(),
         count,
         {{"count", -1}},
         source.get(),
         "CProtobufManager: CopyField: Copying of this data type is not supported."},
        {innerTarget.get(),
         level,
         {{"inner", -1}, {"level", -1}},
         source.get(),
         "CProtobufManager: CopyField: Copying of this data type is not supported."},
        {target.get(),
         token,
         {{"token", -1}, {"x", -1}},
         source.get(),
         "CProtobufManager: CopyField: Can not go deeper, type of the field is not message."},
    };
    for (const auto& c : cases)
    {
        try
        {
            CProtobufManager::CopyField(c.target, c.field, c.path, c.source);
            // This records a failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no exception, expected " << c.text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// Unlike the errors above, a path that is well formed but leads to no value is no failure and
// leaves the target untouched.
TEST(CopyField, CopiesAlongThePathOrDoesNothing)
{
    CTestMessages messages;
    auto source =
        messages.Parse("test.Outer", R"(token: "t" items { secret: "i0" created: 5 } items { name: "n" })");
    const auto* secret = messages.Field("test.Inner", "secret");
    const auto* created = messages.Field("test.Inner", "created");
    using Path = CProtobufManager::FieldPath;
    struct Case
    {
        const gp::FieldDescriptor* field;
        Path path;
        const char* expected;
    };
    // The empty path does nothing. Index 1 exists but has no secret, index 2 is past the two
    // items, and inner is not set in the source; all three print as an empty target. Index 0
    // yields "i0" or 5, so uint64 can be copied although int32 cannot.
    const Case cases[] = {
        {secret, {}, ""},
        {secret, {{"items", 0}, {"secret", -1}}, R"(secret: "i0")"},
        {created, {{"items", 0}, {"created", -1}}, R"(created: 5)"},
        {secret, {{"items", 1}, {"secret", -1}}, ""},
        {secret, {{"items", 2}, {"secret", -1}}, ""},
        {secret, {{"inner", -1}, {"secret", -1}}, ""},
    };
    for (const auto& c : cases)
    {
        // A fresh target per row keeps a value copied by one row from showing up in the next.
        auto target = messages.New("test.Inner");
        CProtobufManager::CopyField(target.get(), c.field, c.path, source.get());
        EXPECT_EQ(Text(*target), c.expected);
    }
}
}  // namespace
