#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/operators/ColumnReaders.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/store/ColumnDescription.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CScanPlanNode;
class CTable;
class CWhereClause;
struct UsageParameter;

/// Runs a scan node's SELECT once on the engine's connection, inside its
/// transaction, and reads the whole result into one table, the operator's
/// only block. Columns the SELECT does not deliver are computed by the
/// node's ad hoc functions; columns share dictionaries with every scan of
/// the same database table through the engine's dictionary manager.
class CSqlScanOp : public COperator
{
public:
    explicit CSqlScanOp(const std::shared_ptr<CPlanNode>& node);

    /// Checks every output column's type against the plan, the database
    /// table and the ad hoc functions, and creates the output table.
    void Init() override;
    /// Expands the usage parameters, runs the query, checks the result's
    /// columns and reads every row; later calls return the same block.
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    CColumnDomain ComputeDomain(const std::string& columnName) override;
    void SetupDictionary(const std::string& columnName) override;
    /// After the last row: stores the largest "csn" read when the node has a
    /// CSN_FRAGMENT_FN.
    virtual void AfterRead();

    /// The engine value type of a variable type code; "CSqlScanOp::
    /// GetETLFromOTL(): unknown data type: ID[n]" for others.
    static DataType GetETLFromOTL(std::int32_t otlType);

    std::int32_t rowLimit = 0;
    std::int32_t rowsSinceFlush = 0;
    std::int32_t nextRow = 0;
    bool hasBlobColumn = false;
    std::vector<std::int32_t> readTypes;
    std::string query;
    std::vector<ColumnMetadata> metadata;
    std::shared_ptr<CTable> outputTable;
    std::vector<std::shared_ptr<CAdHocFunction>> adHocFunctions;
    AdHocRegistry functionRegistry;
    std::unordered_map<std::int32_t, ColumnReader> readers;

protected:
    CScanPlanNode& ScanNode() const;

private:
    /// The query of one usage parameter's expansion; false for a function
    /// name the scan does not expand.
    bool ExpandUsageParameter(const std::string& placeholder, const UsageParameter& parameter,
                              const std::map<std::string, std::shared_ptr<CBlock>>& inputs);
    void ExpandWhereFragment(const std::string& placeholder, const UsageParameter& parameter,
                             const std::map<std::string, std::shared_ptr<CBlock>>& inputs);
    void ExpandIdList(const std::string& placeholder, const UsageParameter& parameter);
    void ExpandDimensionFilter(const std::string& placeholder, const UsageParameter& parameter);
    /// Matches the result's columns with the output table's and fills
    /// readTypes and the output positions of the result columns.
    std::vector<std::uint64_t> MatchResultColumns(otl_nocommit_stream& stream);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
