/*
 * Declares a row function whose state is filled in two steps: names while parsing, indexes in
 * Walk. Compute reads only the indexes.
 */
#pragma once

#include <cstdint>
#include <string>

#include "database/etl/operators/AdHocFunction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// "brix.fw_object_uri": "<source>-><target>:<port>" from three columns, null parts left out.
class CObjectUri final : public CAdHocFunction
{
public:
    DataType GetOutputType() const override { return DataType::StringType; }
    void Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                 std::uint64_t targetRow) override;
    void Walk(AbstractTable& source, AbstractTable& target) override;

    std::string sourceAddressColumn;
    std::string targetAddressColumn;
    std::string targetPortColumn;
    // Set by Walk and valid for that source table's layout. Zero is also a real column index, so
    // it doesn't show whether Walk has run.
    std::uint64_t sourceAddressIndex = 0;
    std::uint64_t targetAddressIndex = 0;
    std::uint64_t targetPortIndex = 0;

protected:
    void DoParse(const Json::Value& element) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
