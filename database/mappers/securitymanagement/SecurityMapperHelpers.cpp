/*
 * Turns values into the texts the security operations use: an audit detail assembled from a
 * message number and its arguments, a product name from its number, and a uuid text from raw
 * bytes. The functions keep no state and do not call one another.
 */
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"

#include <sstream>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "kernel/module/AuditDetailText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string FormatAuditDetail(std::int64_t message, const std::vector<AuditArgument>& arguments)
{
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, message);
    for (const AuditArgument& argument : arguments)
    {
        // A symbol brings its own separator, so number 7 adds ";#7"; a text goes through
        // AppendIcuText instead.
        if (const auto* symbol = std::get_if<AuditSymbol>(&argument))
            stream << ";#" << symbol->number;
        else
            Brix::Common::Module::AppendIcuText(stream, std::get<std::string>(argument));
    }
    return Brix::Common::Module::FinishIcuText(stream);
}

std::string ConvertProductToDatabaseProduct(std::int32_t product)
{
    switch (product)
    {
        case 1:
            return "Agent";
        case 2:
            return "Proxy";
        case 3:
            return "Server";
        case 4:
            return "Console";
        // Number 5 has no name and ends in the default, like 0 or 10.
        case 6:
            return "Virtual Agent Host";
        case 7:
            return "Varn Cathor Server";
        case 8:
            return "Varn Cathor Console";
        case 9:
            return "Varn Wendlow";
        default:
            throw std::runtime_error("ConvertProductToDatabaseProduct: Unknown product");
    }
}

std::string UuidBytesToText(const std::array<std::uint8_t, 16>& bytes)
{
    // The iterator pair copies all 16 bytes, so a zero byte does not cut the string short.
    return BinaryToUuid(std::string(bytes.begin(), bytes.end()));
}

std::string UuidBytesToText(const std::string& bytes)
{
    return BinaryToUuid(bytes);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
