/*
 * Tests the pattern rule from construction to failure: matching of the whole text, the entries
 * that a mismatch carries, and the error for a pattern that does not compile. Passes reduces a
 * check to a yes or no, while Failure hands back the exception so that its entries can be
 * compared.
 */
#include "infrastructure/utilities/validation/StringFieldRule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Filter/filter_proto.pb.h"
#include "kernel/module/validation/ValidationException.h"

namespace Brix::Common::DataDefinition::Validation
{
namespace
{

using testing::ElementsAre;

// Has no anchors, so the cases with an extra blank or letter show that the rule itself demands a
// match of the whole text.
constexpr const char* kUuidPattern = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
constexpr const char* kNoSemicolonPattern = "^[^;]*$";

bool Passes(const char* pattern, const std::string& value)
{
    // Built outside the try block, so a pattern that does not compile ends the test with an error
    // and is not mistaken for a mismatch.
    CStringFieldRule rule(pattern);
    try
    {
        rule.Validate(value, ProtoHolder{});
        return true;
    }
    catch (const CValidationException&)
    {
        return false;
    }
}

TEST(StringFieldRuleTest, MatchesTheWholeText)
{
    const struct
    {
        const char* pattern;
        std::string value;
        bool passes;
    } cases[] = {
        {kUuidPattern, "0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {kUuidPattern, "0F8FAD5B-D9CB-469F-A165-70867728950E", false},
        {kUuidPattern, "0f8fad5b-d9cb-469f-a165-70867728950e ", false},
        {kUuidPattern, "x0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {kUuidPattern, "", false},
        {kNoSemicolonPattern, "", true},
        {kNoSemicolonPattern, "plain text", true},
        {kNoSemicolonPattern, "a;b", false},
        {kNoSemicolonPattern, ";", false},
        // An anchored pattern still has to cover the whole value.
        {"^ab", "abc", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.value);
        EXPECT_EQ(Passes(c.pattern, c.value), c.passes);
    }
}

CValidationException Failure(CStringFieldRule& rule, const std::string& value, const ProtoHolder& holder)
{
    try
    {
        rule.Validate(value, holder);
    }
    catch (const CValidationException& exception)
    {
        return exception;
    }
    // Without an exception the test is marked as failed, and the caller gets one with identifier 0
    // so that its comparisons can still run.
    ADD_FAILURE() << "no validation exception for " << value;
    return CValidationException(0, "");
}

TEST(StringFieldRuleTest, MismatchCarriesTheRulesEntryThenTheHolders)
{
    const Filter::Filter filter;
    CStringFieldRule rule(kUuidPattern);
    const auto first =
        Failure(rule, "nope", ProtoHolder{&filter, "symbol_id", 0x0000000F00000015, 2, "symbol"});
    // The first entry is the rule's own, with index 0 and the pattern text; the second is the
    // holder's. Only the holder gives a protocol name, so that list has one element.
    EXPECT_THAT(first.GetIdentifiers(), ElementsAre(0x0000000F00000007, 0x0000000F00000015));
    EXPECT_THAT(first.GetIndices(), ElementsAre(0, 2));
    EXPECT_THAT(first.GetDescriptions(), ElementsAre(kUuidPattern, "symbol"));
    EXPECT_THAT(first.GetProtocolNames(), ElementsAre("symbol_id"));

    // The same rule labels a second failure with the second call's holder; a
    // holder without a message adds no protocol name.
    const auto second = Failure(rule, "still not", ProtoHolder{nullptr, "symbol_id", 0x99, 0, "other"});
    EXPECT_THAT(second.GetIdentifiers(), ElementsAre(0x0000000F00000007, 0x99));
    EXPECT_THAT(second.GetDescriptions(), ElementsAre(kUuidPattern, "other"));
    EXPECT_TRUE(second.GetProtocolNames().empty());
}

TEST(StringFieldRuleTest, PatternThatDoesNotCompileThrowsTheLibrarysError)
{
    // The constructor compiles the pattern, so the error comes without a call to Validate.
    EXPECT_THROW(CStringFieldRule("[unclosed"), boost::regex_error);
}

}  // namespace
}  // namespace Brix::Common::DataDefinition::Validation
