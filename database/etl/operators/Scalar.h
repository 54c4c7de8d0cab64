/*
 * Declares a row function without input columns: it needs only its parsed number and an output
 * column bound by Walk.
 */
#pragma once

#include <cstdint>
#include <string>

#include "database/etl/operators/AdHocFunction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// "brix.constant": a constant of 16, 32 or 64 bits ("type" "smallint", "int" or "bigint").
class CScalar final : public CAdHocFunction
{
public:
    DataType GetOutputType() const override { return type; }
    void Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                 std::uint64_t targetRow) override;
    void Walk(AbstractTable& source, AbstractTable& target) override;

    // Held in 64 bits whatever the output type; the narrowing happens in Compute.
    std::int64_t value = 0;
    // Serves as both the column's declared type and the selector in Compute.
    DataType type = DataType::Int64Type;

protected:
    void DoParse(const Json::Value& element) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
