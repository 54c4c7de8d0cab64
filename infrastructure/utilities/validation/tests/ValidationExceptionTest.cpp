/*
 * Tests how a validation exception fills its lists of identifiers, indices, descriptions and
 * paths, which get one element per entry, and its protocol names, which can be fewer. A check
 * makes the first entry, and each holder wrapped around it appends one more.
 */
#include "kernel/module/validation/ValidationException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Filter/filter_proto.pb.h"
#include "infrastructure/utilities/validation/ProtoHolder.h"

namespace Brix::Common::DataDefinition::Validation
{
namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

TEST(ValidationExceptionTest, CheckFormsFillOneEntryWithoutProtocolName)
{
    const ValidationPath path{std::string("items"), 2};
    const CValidationException withPath(0x51, path);
    EXPECT_THAT(withPath.GetIdentifiers(), ElementsAre(0x51));
    // Index and description were not given, yet the entry has 0 and an empty text for them, so the
    // lists keep the same length.
    EXPECT_THAT(withPath.GetIndices(), ElementsAre(0));
    EXPECT_THAT(withPath.GetDescriptions(), ElementsAre(""));
    EXPECT_THAT(withPath.GetPaths(), ElementsAre(path));
    EXPECT_THAT(withPath.GetProtocolNames(), IsEmpty());

    const CValidationException full(0x52, "too long", 3, path);
    EXPECT_THAT(full.GetIndices(), ElementsAre(3));
    EXPECT_THAT(full.GetDescriptions(), ElementsAre("too long"));

    const CValidationException described(0x53, "no semicolons");
    EXPECT_THAT(described.GetDescriptions(), ElementsAre("no semicolons"));
    // One element that is itself an empty path, not an empty list of paths.
    EXPECT_THAT(described.GetPaths(), ElementsAre(IsEmpty()));
}

TEST(ValidationExceptionTest, WrappingAppendsTheHoldersEntryAfterTheInnerOnes)
{
    const Filter::Filter filter;
    const CValidationException inner(0x7, "pattern", 0, ValidationPath{std::string("a")});
    const CValidationException once(inner, ProtoHolder{&filter, "symbol_id", 0x15, 4, "symbol"});
    // Two wrappings give three entries, innermost first: 0x7, 0x15, 0x16.
    const CValidationException twice(once, ProtoHolder{nullptr, "ignored", 0x16, 0, "outer"});

    EXPECT_THAT(twice.GetIdentifiers(), ElementsAre(0x7, 0x15, 0x16));
    EXPECT_THAT(twice.GetIndices(), ElementsAre(0, 4, 0));
    EXPECT_THAT(twice.GetDescriptions(), ElementsAre("pattern", "symbol", "outer"));
    // Only the inner check had a path; the holders' entries add empty ones, so positions still
    // agree across the lists.
    EXPECT_THAT(twice.GetPaths(), ElementsAre(ValidationPath{std::string("a")}, IsEmpty(), IsEmpty()));
    // The holder without a message adds no protocol name.
    EXPECT_THAT(twice.GetProtocolNames(), ElementsAre("symbol_id"));
    // The inner exception is copied, not changed.
    EXPECT_THAT(inner.GetIdentifiers(), ElementsAre(0x7));
}

TEST(ValidationExceptionTest, HolderWithPlaceholderFieldAddsAnEmptyProtocolName)
{
    const Filter::Filter filter;
    const CValidationException wrapped(CValidationException(0x7, "p"), ProtoHolder{&filter, "__?__"});
    EXPECT_THAT(wrapped.GetProtocolNames(), ElementsAre(""));
    // The holder was given no identifier, and its entry then carries -1.
    EXPECT_THAT(wrapped.GetIdentifiers(), ElementsAre(0x7, -1));
}

TEST(ValidationExceptionTest, HasNoTextOfItsOwn)
{
    const CValidationException exception(0x7, "a description that is not the text");
    const std::exception& base = exception;
    // The description is reachable through GetDescriptions only; what() gives the same text as a
    // plain std::exception.
    EXPECT_STREQ(base.what(), std::exception().what());
}

}  // namespace
}  // namespace Brix::Common::DataDefinition::Validation
