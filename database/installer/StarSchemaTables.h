#pragma once

#include <cstddef>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Installer
{

/// Creates the reporting tables of the built-in star-schema document that the
/// database lacks, each with its indices and seed row, by the document's
/// create and index texts for the engine. Tables that exist are left as they
/// are. Returns the number of tables created.
std::size_t CreateStarSchemaTables(otl_connect& connection,
                                   Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

}  // namespace Brix::Database::Installer
