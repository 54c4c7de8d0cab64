#pragma once

#include <cstdint>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A byte string that may hold any byte; ordered bytewise, a prefix first.
using brix_blob_t = std::vector<std::uint8_t>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
