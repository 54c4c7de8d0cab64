#pragma once

#include <cstdint>
#include <string>

#include "database/etl/operators/AdHocFunction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The network-order bytes of an IPv6 or IPv4 address text; empty for a text
/// that is neither.
std::string SortableIpAddressBytes(const std::string& text);

/// "brix.ipaddress": the 16 (IPv6) or 4 (IPv4) network-order bytes of an address text; empty for null or no
/// address.
class CSortableIpAddress final : public CAdHocFunction
{
public:
    DataType GetOutputType() const override { return DataType::StringType; }
    std::int32_t GetMetadataCode() const override { return 2; }
    void Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                 std::uint64_t targetRow) override;
    void Walk(AbstractTable& source, AbstractTable& target) override;

    std::string addressColumn;
    std::uint64_t addressColumnIndex = 0;

protected:
    void DoParse(const Json::Value& element) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
