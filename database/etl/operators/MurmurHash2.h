#pragma once

#include <cstdint>
#include <string_view>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The 32-bit MurmurHash2 of the bytes (four-byte blocks read little-endian).
std::uint32_t MurmurHash2(std::string_view bytes, std::uint32_t seed = 0);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
