#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class IExecutorEngine;

/// Passes its input's block on unchanged; for "CSN_FRAGMENT_FN_OUT" it also
/// stores the change sequence number of the block's first row.
class CParameterOperator final : public COperator
{
public:
    using COperator::COperator;

    /// Exactly one child: "CParameterOperator::size() != 1" otherwise.
    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

    std::shared_ptr<COperator> input;
};

/// The CSN action of a parameter node: two procedure keys and the CSN
/// column of the block's table.
struct CCSNOutOperator
{
    /// "parameters" must be an array of exactly three strings
    /// ("CCSNOutOperator: is not array", "CCSNOutOperator: size != 3",
    /// "CCSNOutOperator: object[i] is not string").
    static void Parse(CCSNOutOperator& record, const Json::Value& parameters);
    /// Stores the CSN of row 0 through usp_etl_csn_parameter_store, in the
    /// engine's transaction. Stores nothing for a table without rows or a
    /// null CSN cell in row 0, so the stored position stays as it was.
    static void Store(CCSNOutOperator& record);

    std::string procedureKey1;
    std::string procedureKey2;
    std::string csnColumn;
    IExecutorEngine* engine = nullptr;
    std::shared_ptr<AbstractTable> table;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
