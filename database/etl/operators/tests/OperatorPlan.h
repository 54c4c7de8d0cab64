#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

/// A cell of a hand-made table: null, an integer or a text.
struct Cell
{
    enum class Kind
    {
        Null,
        Number,
        Text
    };

    Cell() = default;
    Cell(std::int64_t value) : kind(Kind::Number), number(value) {}
    Cell(int value) : kind(Kind::Number), number(value) {}
    Cell(std::string value) : kind(Kind::Text), text(std::move(value)) {}
    Cell(const char* value) : kind(Kind::Text), text(value) {}

    Kind kind = Kind::Null;
    std::int64_t number = 0;
    std::string text;
};
inline const Cell kNull{};

struct TestColumn
{
    std::string name;
    ColumnType type;
};

/// A table of the columns with the rows, each value stored through its
/// column's dictionary (integers into integer columns, texts into text columns).
std::shared_ptr<CTable> MakeTable(const std::vector<TestColumn>& columns,
                                  const std::vector<std::vector<Cell>>& rows);
void PutCell(AbstractTable& table, std::uint64_t column, std::uint64_t row, const Cell& cell);
/// The bytes in upper-case hexadecimal.
std::string HexText(const std::string& bytes);
/// The text forms of every cell, row by row; "null" for a null cell.
std::vector<std::vector<std::string>> Rows(AbstractTable& table);

/// The test source: the operator of a SCAN_PLAN_NODE that returns the table
/// prepared under its node's name, registered with the engine. Like a scan
/// that reads after the domains are set, it hands out its values under the
/// dictionaries its columns have by then.
class CTestSourceOperator final : public COperator
{
public:
    CTestSourceOperator(const std::shared_ptr<CPlanNode>& node, std::shared_ptr<AbstractTable> table);

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    CColumnDomain ComputeDomain(const std::string& columnName) override;

    std::int32_t pulls = 0;

private:
    std::shared_ptr<AbstractTable> m_table;
    std::vector<ColumnSpec> m_prepared;
};

/// One run of a plan text through the real engine and operators, with the
/// scan nodes fed by prepared tables.
class CPlanRun
{
public:
    CPlanRun();

    /// Runs the plan and answers the block of the named node.
    std::shared_ptr<CBlock> Run(const std::string& planText, const std::string& nodeName);
    /// The message with which running the plan fails ("" when it does not).
    std::string Failure(const std::string& planText);
    COperator& Operator(const std::string& nodeName);

    std::map<std::string, std::shared_ptr<AbstractTable>> sources;
    std::unique_ptr<CExecutorEngine> engine;
};

/// The text of a scan node over the columns.
std::string SourceNode(const std::vector<std::string>& columns);
/// A plan of the source node "src" over the columns feeding the node of the
/// name and type, with the node's other JSON members.
std::string SingleInputPlan(const std::vector<std::string>& sourceColumns, const std::string& nodeName,
                            const std::string& nodeType, const std::string& members);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
