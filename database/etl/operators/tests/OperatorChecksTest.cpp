/*
 * Hands operators a plan node of the wrong class and checks the exact text with which Init refuses
 * it. InitOver wraps building and initialising an operator into a callable, so that the exception
 * arises inside the matcher and not while the case table is being filled.
 */
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/Distinct.h"
#include "database/etl/operators/IPAddressOperator.h"
#include "database/etl/operators/InsideUpdateOperator.h"
#include "database/etl/operators/LinearAggOp.h"
#include "database/etl/operators/UpdateFactOperator.h"
#include "database/etl/plan/InsideUpdatePlanNode.h"
#include "database/etl/plan/PrintPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

// The lambda holds its own shared pointer to the node and builds a fresh operator when called, so
// one node can serve several cases.
template <class Op>
std::function<void()> InitOver(std::shared_ptr<CPlanNode> node)
{
    return [node] { Op(node).Init(); };
}

// A node of another class reaches an operator only past the factory; each
// operator names itself in its refusal.
TEST(OperatorChecksTest, AnOperatorRefusesANodeOfAnotherClass)
{
    // This node is foreign to the operators in the table except CInsideUpdateOperator, which
    // therefore gets the print node for its cast failure. In the last case it receives its own
    // class, passes the cast and is stopped by the size check that follows.
    const auto other = std::make_shared<CInsideUpdatePlanNode>();
    const auto print = std::make_shared<CPrintPlanNode>();
    const struct
    {
        std::function<void()> init;
        std::string message;
    } cases[] = {
        {InitOver<CDistinct>(other), "CDistinctPlanNode::dynamic_cast<>"},
        {InitOver<CDistinctWithPos>(other), "CDistinctWithPos::dynamic_cast<>"},
        {InitOver<CLinearAggOp>(other), "CLinearAggOp::dynamic_cast<>"},
        {InitOver<CIPAddressOperator>(other), "CIPAddressOperator::dynamic_cast<>"},
        {InitOver<CUpdateFactOperator>(other), "CUpdateFactPlanNode::dynamic_cast<>"},
        {InitOver<CInsideUpdateOperator>(print), "CInsideUpdateOperator::dynamic_cast<>"},
        {InitOver<CInsideUpdateOperator>(other), "CInsideUpdateOperator::size() != 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A plain string given to ThrowsMessage has to equal the whole message; a matching part is
        // not enough.
        EXPECT_THAT(c.init, testing::ThrowsMessage<std::runtime_error>(c.message));
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
