#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/etl/plan/Block.h"
#include "database/etl/plan/ColumnDomain.h"
#include "database/etl/plan/PlanNodeType.h"
#include "database/etl/plan/StatisticsEntry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAbstractDictionary;
class CPlanNode;
class IExecutorEngine;

/// The base of every ETL operator. The engine calls Init once on every
/// operator (producers first), then ComputeDomain on the roots while it
/// makes compared columns share dictionaries, then pulls the roots'
/// GetNext; an operator pulls its own inputs. All on one thread.
class COperator
{
public:
    explicit COperator(const std::shared_ptr<CPlanNode>& node);
    virtual ~COperator() = default;
    COperator(const COperator&) = delete;
    COperator& operator=(const COperator&) = delete;

    /// Checks the node's children and takes their operators; the base does nothing.
    virtual void Init() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    /// The output with the block id (-1 for the only or default output),
    /// computed on the first request and kept. The base returns nothing.
    virtual std::shared_ptr<CBlock> GetNext(std::int32_t blockId);
    /// The domain of a column, by default that of the first child; throws
    /// "COperator::ComputeDomain" without children.
    virtual CColumnDomain ComputeDomain(const std::string& columnName);
    virtual void Reserved7() {}
    /// Appends the Graphviz lines of the sub-network below the operator.
    virtual void WriteDot(std::int32_t label, std::string& text);
    virtual void SetupDictionary(const std::string&) {}

    /// The domain of a column over the children that know it, merged onto
    /// the first one's dictionary when several do.
    CColumnDomain FindChildDomain(const std::string& columnName);
    /// Gives every source column of the domain the domain's dictionary.
    static void ApplyDomainDictionary(const CColumnDomain& domain);
    /// In every table the engine registered, every column that uses the old
    /// dictionary gets the new one.
    void ReplaceDictionaryInTables(const std::shared_ptr<CAbstractDictionary>& oldDictionary,
                                   const std::shared_ptr<CAbstractDictionary>& newDictionary);
    /// Whether the numbered outputs are computed, after checking their count
    /// and the block id.
    bool CheckComputedBlocks(std::size_t expected, std::int32_t blockId) const;

    const std::shared_ptr<CPlanNode>& GetPlanNode() const { return planNode; }
    void SetEngine(IExecutorEngine* owner) { engine = owner; }

    std::vector<std::vector<std::string>> columnNameLists;
    std::shared_ptr<CPlanNode> planNode;
    std::shared_ptr<void> reserved;
    std::shared_ptr<CBlock> outputBlock;
    std::vector<std::shared_ptr<CBlock>> computedBlocks;
    std::vector<std::shared_ptr<COperator>> children;
    IExecutorEngine* engine = nullptr;
    std::vector<StatisticsEntry> stepStatistics;
    std::string text;
    std::string nodeName;
    PlanNodeType nodeType;
    std::string sqlText;
    std::optional<std::uint64_t> elapsedMs;
    std::optional<std::uint64_t> rowCount;
    std::optional<std::uint64_t> writtenRowCount;
    std::shared_ptr<COperatorPushDownFilter> pushDownFilter;

protected:
    /// Takes the operators of the plan node's children, in child order.
    void TakeChildOperators();
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
