/*
 * Runs a plan node's SQL commands for their side effects, after its single input has delivered a
 * block, and hands that block on unchanged. Init() links the input operator, which GetNext()
 * needs. The block is kept in outputBlock, so the commands are not run again by later calls. Each
 * executed command leaves a statistics entry.
 */
#include "database/etl/operators/SqlExecOp.h"

#include <ctime>
#include <stdexcept>

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/SqlOperatorFailure.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/SqlExecPlanNode.h"
#include "database/etl/store/AbstractTable.h"
#include "database/odbc/OtlConnect.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CSqlExecOp::Init()
{
    RequireChildCount(*planNode, 1, "CSqlExecOp::size() != 1");
    inputOperator = planNode->children.front()->operatorRef.lock();
    children.push_back(inputOperator);
}

std::shared_ptr<CBlock> CSqlExecOp::GetNext(std::int32_t)
{
    // Guards the side effects: a second call must not execute the commands again.
    if (outputBlock)
        return outputBlock;
    // Stored before any command runs; the input is asked for its first planned output, or for -1
    // when the plan lists none.
    outputBlock = inputOperator->GetNext(planNode->childOutputs.empty() ? -1 : planNode->childOutputs[0]);
    const auto& node = NodeAs<CSqlExecPlanNode>(planNode, "CSqlExecPlanNode::dynamic_cast<>");
    StatisticsEntry nodeEntry{node.name, node.name, static_cast<std::int32_t>(node.type), {}, {}, {}, {}};
    const std::clock_t cpuStart = std::clock();
    // Taken after the input has delivered, so elapsedMs covers the commands and not the input's
    // work.
    const std::int64_t wallStart = WallNanosecondsNow();
    // Decided once, before the loop, so no command can change which later ones are skipped. A
    // block without a table counts as empty.
    const bool empty = !outputBlock->table || outputBlock->table->getRowCount() == 0;
    try
    {
        for (std::size_t k = 0; k < node.commands.size(); ++k)
        {
            const auto& command = node.commands[k];
            if (command.skipIfEmpty && empty)
                continue;
            const std::clock_t commandStart = std::clock();
            engine->GetConnection()->direct_exec(command.command.c_str());
            // The entry is named by the command's position in the plan, so skipping command 1 of
            // three leaves the entries "0" and "2".
            stepStatistics.push_back(StatisticsEntry{std::to_string(k),
                                                     node.name,
                                                     static_cast<std::int32_t>(node.type),
                                                     {},
                                                     CpuMillisecondsSince(commandStart),
                                                     {},
                                                     {}});
        }
    }
    catch (const std::exception& error)
    {
        // The entry for the whole node is added on failure only; commands that finished earlier
        // keep their own entries.
        nodeEntry.elapsedMs = CpuMillisecondsSince(cpuStart);
        stepStatistics.push_back(nodeEntry);
        LogOperatorFailure(node.name, error);
        // Rethrows the same exception object, so callers still see its concrete type.
        throw;
    }
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
