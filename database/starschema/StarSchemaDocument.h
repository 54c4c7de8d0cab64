#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The built-in star-schema document: every log type and static object type
/// with its hash and every reporting table with its create, index and delete
/// statements for both engines. A new copy of the same text on each call.
std::string GetStarSchemaDocument();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
