#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Installer
{

/// The script that creates the log intake queue table tbl_log_queue when it
/// is missing, with its index on created_at (queue cleanup) and on (topic,
/// queue_id) (batch reads): MySQL statements, or SQL Server batches
/// separated by GO lines.
const std::string& GetLogQueueTableScript(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

}  // namespace Brix::Database::Installer
