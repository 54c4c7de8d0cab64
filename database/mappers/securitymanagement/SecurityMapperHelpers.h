#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "database/mappers/security/StoredSecret.h"

// Small conversions the security store's operations share.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A symbol argument of an audit detail: a text-resource number.
struct AuditSymbol
{
    std::int64_t number = 0;
};
using AuditArgument = std::variant<AuditSymbol, std::string>;

/// "ICU(<message>;<argument>...)": symbols as "#<number>", texts escaped so
/// the reader splits them back.
std::string FormatAuditDetail(std::int64_t message, const std::vector<AuditArgument>& arguments = {});

/// The product name stored with a peer certificate; throws
/// "ConvertProductToDatabaseProduct: Unknown product" for a number without one.
std::string ConvertProductToDatabaseProduct(std::int32_t product);

/// The 36-character lower-case text of 16 uuid bytes in stored order.
std::string UuidBytesToText(const std::array<std::uint8_t, 16>& bytes);
std::string UuidBytesToText(const std::string& bytes);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
