#pragma once

#include <string>

namespace Brix::Database::Routines
{

/// The MySQL routine script: every stored function, procedure and view of the
/// MySQL database, DELIMITER-framed, each line ending with a line feed. The
/// same text on every call and in every build of the same sources.
const std::string& GetMySqlRoutineScript();

/// The Microsoft SQL Server routine script: batches separated by "GO" lines.
const std::string& GetMsSqlRoutineScript();

}  // namespace Brix::Database::Routines
