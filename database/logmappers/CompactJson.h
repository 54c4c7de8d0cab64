#pragma once

#include <json/value.h>

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The stored text form of row functions and select objects: no blanks,
/// members in key order, one final line feed.
std::string WriteCompactJson(const Json::Value& value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
