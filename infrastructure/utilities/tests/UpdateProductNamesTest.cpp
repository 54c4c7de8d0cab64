/*
 * Checks the mapping of product types to names and of repository errors to message identifiers,
 * then the fixed list of hierarchy types and the guarded call of a translator functor. Unknown
 * input must throw with an exact message, as callers may show it.
 */
#include "infrastructure/utilities/UpdateProductNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/utilities/HierarchyObjectTypes.h"

namespace Brix::Common::Repository
{
namespace
{

using testing::ThrowsMessage;

TEST(UpdateProductNamesTest, ProductNamesAndRepositoryMessages)
{
    EXPECT_EQ(ProductTypeToString(1), "BRIX Agent Update");
    EXPECT_EQ(ProductTypeToString(3), "BRIX Server Update");
    EXPECT_EQ(ProductTypeToString(7), "BRIX Server Update");
    EXPECT_THAT([] { ProductTypeToString(2); },
                ThrowsMessage<std::invalid_argument>("Invalid product type (2)"));

    // The identifier is a base plus the error type, so type 2 gives 4294968659. The base does not
    // fit in 32 bits, hence the 64-bit arithmetic.
    for (const std::int32_t type : {0, 1, 2})
        EXPECT_EQ(RepositoryErrorToMessageId(RepositoryException("x", static_cast<ErrorType>(type))),
                  4294968657ull + static_cast<std::uint64_t>(type));
    EXPECT_THAT(
        [] { RepositoryErrorToMessageId(RepositoryException("X", static_cast<ErrorType>(5))); },
        ThrowsMessage<std::runtime_error>("Error processing repository exception: X error type is: 5"));
}

TEST(UpdateProductNamesTest, HierarchyTypesAndTranslatorCall)
{
    // ElementsAre compares positions too, so reordering the list fails the test.
    EXPECT_THAT(
        Library::GetHierarchyObjectTypes(),
        testing::ElementsAre(10, 70, 11, 111, 110, 112, 22, 24, 81, 82, 83, 85, 84, 54, 51, 52, 53, 92));
    const std::function<std::string(const int&)> translator = [](const int& value)
    { return std::to_string(value); };
    EXPECT_EQ(Library::InvokeTranslator(translator, 5), "5");
    // An empty functor must be caught before the call, which would otherwise throw
    // std::bad_function_call.
    EXPECT_THAT([] { Library::InvokeTranslator(std::function<std::string(const int&)>(), 5); },
                ThrowsMessage<std::runtime_error>("Translator functor set to nullptr"));
}

}  // namespace
}  // namespace Brix::Common::Repository
