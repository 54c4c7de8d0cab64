#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/store/DataType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// One aggregate function of an aggregation node. The operator sets the
/// source and reference columns; Process writes the group's value and
/// names the row (or, for the FULL kind, the rows) whose reference cells
/// go with it.
class CAggregate
{
public:
    virtual ~CAggregate() = default;

    /// The column type of the aggregate's result over the input.
    virtual ColumnType GetOutputType(AbstractTable& input) const;
    /// Writes the value of the group (a non-empty list of input rows) into
    /// the destination column at the output row and sets the selected row(s).
    virtual void Process(const std::vector<std::uint64_t>& group, AbstractTable& input, AbstractTable& output,
                         std::uint64_t destinationColumn, std::uint64_t outputRow) = 0;

    std::int64_t m_srcColumn = -1;
    std::vector<std::uint64_t> m_refSrcColumns;
    std::vector<std::uint64_t> m_refDstColumns;
    std::uint64_t m_selectedRow = 0;
    std::vector<std::uint64_t> m_selectedRows;
    bool m_full = false;
};

/// The smallest non-null value; its first row.
class CAggregateMin final : public CAggregate
{
public:
    void Process(const std::vector<std::uint64_t>& group, AbstractTable& input, AbstractTable& output,
                 std::uint64_t destinationColumn, std::uint64_t outputRow) override;
};

/// The greatest non-null value; its first row.
class CAggregateMax final : public CAggregate
{
public:
    void Process(const std::vector<std::uint64_t>& group, AbstractTable& input, AbstractTable& output,
                 std::uint64_t destinationColumn, std::uint64_t outputRow) override;
};

/// The greatest value once for every row whose code is that of the first
/// maximum, at consecutive output rows; null cells do not compete.
class CAggregateMaxAll final : public CAggregate
{
public:
    CAggregateMaxAll() { m_full = true; }
    void Process(const std::vector<std::uint64_t>& group, AbstractTable& input, AbstractTable& output,
                 std::uint64_t destinationColumn, std::uint64_t outputRow) override;
};

/// The winning client-task status: 20 (running) over 40 (error) over 30
/// (success) over 10; null cells and other values count as none.
class CAggregateClientTask final : public CAggregate
{
public:
    void Process(const std::vector<std::uint64_t>& group, AbstractTable& input, AbstractTable& output,
                 std::uint64_t destinationColumn, std::uint64_t outputRow) override;
};

/// The mask of the group's language numbers (bit v mod 64; -1 sets all);
/// null cells add nothing. Selects no row.
class CAggregateLanguage final : public CAggregate
{
public:
    ColumnType GetOutputType(AbstractTable& input) const override;
    void Process(const std::vector<std::uint64_t>& group, AbstractTable& input, AbstractTable& output,
                 std::uint64_t destinationColumn, std::uint64_t outputRow) override;
};

enum class AggregationFunctionType : std::int32_t
{
    AGG_MIN = 0,
    AGG_MAX = 1,
    AGG_MAX_ALL = 2,
    AGG_TASK_STATUS = 3,
    AGG_LANGUAGE = 4,
};

/// The type of an aggregate text; "AggregationFunctionTypeFromString" for any other.
AggregationFunctionType AggregationFunctionTypeFromString(const std::string& text);

class CAggregateFactory
{
public:
    /// A new aggregate of the type; "CAggregateFactory::create()" outside 0 to 4.
    static std::shared_ptr<CAggregate> create(AggregationFunctionType type);
};

/// Runs every aggregate on the group at the output row and copies its
/// reference cells by value from its selected row(s). An empty group gives
/// null aggregate and reference cells. Answers the rows the group occupies:
/// the first aggregate's selected-row count, at least 1.
std::uint64_t ApplyAggregatesToGroup(AbstractTable& input, AbstractTable& output,
                                     const std::vector<std::shared_ptr<CAggregate>>& aggregates,
                                     const std::vector<std::uint64_t>& destinationColumns,
                                     const std::vector<std::uint64_t>& group, std::uint64_t outputRow);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
