/*
 * Declares a row function with a single 16-bit input, bound by Walk before Compute may run.
 */
#pragma once

#include <cstdint>
#include <string>

#include "database/etl/operators/AdHocFunction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// "brix.ones_complement": 1 minus a 16-bit flag column (0 for null).
class COnesComplement final : public CAdHocFunction
{
public:
    // Wider than the input because the result can leave the 16-bit range: 1 - (-32768) is 32769.
    // Compute must write the same type.
    DataType GetOutputType() const override { return DataType::Int32Type; }
    void Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                 std::uint64_t targetRow) override;
    void Walk(AbstractTable& source, AbstractTable& target) override;

    std::string valueColumn;
    std::uint64_t valueColumnIndex = 0;

protected:
    void DoParse(const Json::Value& element) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
