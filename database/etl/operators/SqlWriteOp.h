#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/operators/ColumnWriter.h"
#include "database/etl/plan/Operator.h"

class otl_connect;
class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CTable;

/// The operator of an INSERT node: inserts every row of its input block,
/// with the node's computed columns, into "tname" through multi-row INSERT
/// statements whose rows are sent as parameter arrays on a stream that
/// never commits (the run's transaction does). Before the inserts it checks
/// the rows of a dimension table against the table's imprint when imprints
/// are on. Its output block carries the input table.
class CSqlWriteOp final : public COperator
{
public:
    explicit CSqlWriteOp(const std::shared_ptr<CPlanNode>& node);

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

    /// The VALUES part for the rows: "(:0_1<int>,:1_1<int>),(:0_2<int>,...);".
    std::string ValuesText(std::int64_t rows) const;

    std::string tableName;
    std::vector<std::int32_t> variableTypes;
    std::vector<std::int64_t> inputColumns;
    std::shared_ptr<CTable> adHocTable;
    std::int64_t rowsPerStatement = 0;
    std::string statementHead;
    std::vector<std::string> boundColumns;
    std::vector<std::string> typeTags;
    std::shared_ptr<COperator> inputOperator;
    std::vector<std::shared_ptr<CAdHocFunction>> adHocFunctions;
    AdHocRegistry functionRegistry;
    ColumnWriters writers;

private:
    void BuildStatementText(AbstractTable& input);
    /// The largest long binary value of the input columns when there is one
    /// such column (at least 1); 0 when there is none.
    std::uint64_t LongValueSize(AbstractTable& input);
    void CheckImprint(const std::shared_ptr<AbstractTable>& input);
    /// One statement of `rows` rows, sent in arrays of `arraySize` sets, fed
    /// the input rows [first, last).
    void InsertRows(AbstractTable& input, std::int64_t rows, std::int64_t arraySize, std::uint64_t first,
                    std::uint64_t last);
    void WriteRow(otl_nocommit_stream& stream, AbstractTable& input, std::uint64_t row);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
