#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The data layer's engine selector, handed to every mapper and SQL helper
/// to pick its statement variant. Not the start-up configuration's
/// numbering (where 1 is MySQL and 3 Microsoft SQL Server).
enum class DatabaseType : std::int32_t
{
    MySQL = 0,
    MSSQL = 1,
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
