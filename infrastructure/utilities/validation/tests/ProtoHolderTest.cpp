/*
 * Tests which protocol name a holder adds to an exception: the declared field name, the message's
 * name when the field is not found, an empty name for the placeholder, or nothing without a
 * message.
 */
#include "infrastructure/utilities/validation/ProtoHolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Filter/compositefilter_proto.pb.h"
#include "DataDefinition/Filter/filter_proto.pb.h"
#include "kernel/module/validation/ValidationException.h"

namespace Brix::Common::DataDefinition::Validation
{
namespace
{

TEST(ProtoHolderTest, NamesTheFieldOrTheMessage)
{
    const Filter::Filter filter;
    const struct
    {
        const char* fieldName;
        const char* expected;
    } cases[] = {
        {"symbol_id", "symbol_id"}, {"SYMBOL_ID", "Filter"}, {"__?__", ""}, {"no_such_field", "Filter"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fieldName);
        // A fresh exception for each case, so the list holds only what this holder added.
        CValidationException exception(1);
        ProtoHolder{&filter, c.fieldName}.Set(exception);
        EXPECT_THAT(exception.GetProtocolNames(), testing::ElementsAre(c.expected));
    }
}

TEST(ProtoHolderTest, CamelCaseFieldIsFoundByItsLowerCaseNameAndNamedAsDeclared)
{
    const Filter::CompositeFilter filter;
    CValidationException exception(1);
    // The lower-case name finds the field, the camel-case spelling falls back to the message's
    // name, and the null message adds nothing: three calls, two names.
    ProtoHolder{&filter, "logicoperator"}.Set(exception);
    ProtoHolder{&filter, "logicOperator"}.Set(exception);
    ProtoHolder{nullptr, "logicoperator"}.Set(exception);
    EXPECT_THAT(exception.GetProtocolNames(), testing::ElementsAre("logicOperator", "CompositeFilter"));
}

}  // namespace
}  // namespace Brix::Common::DataDefinition::Validation
