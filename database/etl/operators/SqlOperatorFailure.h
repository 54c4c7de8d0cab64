#pragma once

#include <exception>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Logs at warning level on the ETL logger that the node's statements
/// failed: "Operator {} failed: {}, {}, {}." with the error's text, its
/// statement and the database's message for a database error, "Operator {}
/// failed: {}." for any other. Texts are cleaned of invalid UTF-8.
void LogOperatorFailure(const std::string& nodeName, const std::exception& error);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
