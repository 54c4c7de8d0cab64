/*
 * Turns address texts into raw network-order bytes, so that byte-wise comparison follows numeric
 * address order within one address family. The ad hoc function takes its input column's name from
 * the plan element, binds it to an index in Walk() and converts one row per Compute() call. Walk()
 * must therefore run before Compute().
 */
#include "database/etl/operators/SortableIpAddress.h"

#include <arpa/inet.h>

#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::string SortableIpAddressBytes(const std::string& text)
{
    // An IPv6 address may carry a zone after "%", which changes nothing.
    const std::string address = text.substr(0, text.find('%'));
    // Sixteen bytes fit the larger IPv6 form; IPv4 fills the first four.
    unsigned char bytes[16];
    // The length is passed explicitly because address bytes may be zero: "::1" gives fifteen zero
    // bytes and a 1.
    if (address.size() <= 63 && inet_pton(AF_INET6, address.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<const char*>(bytes), 16);
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<const char*>(bytes), 4);
    return {};
}

void CSortableIpAddress::DoParse(const Json::Value& element)
{
    addressColumn = RequiredText(element, "from", "CSortableIpAddress");
}

void CSortableIpAddress::Walk(AbstractTable& source, AbstractTable& target)
{
    BindOutput(target);
    addressColumnIndex =
        BindInput(source, addressColumn, DataType::StringType,
                  "CSortableIpAddress::Walk(): required type of 'ip_address' column is not StringType.");
}

void CSortableIpAddress::Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                                 std::uint64_t targetRow)
{
    // Stays empty for a null cell, so the target cell is written for every row passed in.
    std::string bytes;
    if (!source.isNull(addressColumnIndex, sourceRow))
        bytes = SortableIpAddressBytes(GetCellValue<std::string>(source, addressColumnIndex, sourceRow));
    SetCellValue(target, outputColumnIndex, targetRow, bytes);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
