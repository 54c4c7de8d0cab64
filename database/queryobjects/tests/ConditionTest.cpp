/*
 * Builds small condition trees and compares their rendered text, which pins down how containers
 * combine their parts. The single loop calls a factory from the table, renders the condition it
 * returns and checks whether that condition reports itself as a container.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects;

ConditionPtr Terminal(const std::string& text)
{
    return std::make_unique<CConditionTerminal>(text);
}

TEST(ConditionTest, ContainersJoinWithBlanksAndParenthesiseNestedContainers)
{
    struct Case
    {
        std::string name;
        // A factory is stored instead of a condition because the elements of an initializer list
        // are copied, which a unique pointer does not allow.
        std::function<ConditionPtr()> make;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"terminal", [] { return Terminal("SOI.object_id = :object_id<int>"); },
         "SOI.object_id = :object_id<int>"},
        {"empty container", [] { return std::make_unique<CConditionContainer>(); }, ""},
        {"first connector not written",
         []
         {
             auto c = std::make_unique<CConditionContainer>();
             c->Add("or", Terminal("A"));
             return c;
         },
         "A"},
        {"empty connector keeps its blanks",
         []
         {
             auto c = std::make_unique<CConditionContainer>();
             c->Add("", Terminal("A")).Add("", Terminal("B"));
             return c;
         },
         "A  B"},
        {"nested container in parentheses",
         []
         {
             // The inner group is filled before it is moved into the outer one, since the pointer
             // is null after the move.
             auto inner = std::make_unique<CConditionContainer>();
             inner->Add("", Terminal("B")).Add("or", Terminal("C"));
             auto c = std::make_unique<CConditionContainer>();
             c->Add("", Terminal("A")).Add("and", std::move(inner));
             return c;
         },
         "A and (B or C)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto condition = c.make();
        EXPECT_EQ(condition->ToString(), c.text);
        // Only the first case is a bare terminal; a container without parts still counts as a
        // container.
        EXPECT_EQ(condition->IsContainer(), c.name != "terminal");
    }
}

}  // namespace
