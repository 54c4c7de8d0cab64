#pragma once

#include <string>

#include <json/value.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The JSON value of a plan document's text, as the engine runs it; a
/// syntax error throws a runtime error with the reader's message.
Json::Value ParsePlanText(const std::string& text);
/// The same without throwing: false, with the reader's formatted messages in
/// `errors`, when the text does not parse.
bool TryParsePlanText(const std::string& text, Json::Value& value, std::string& errors);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
