#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

/// The JSON value of a text.
Json::Value ParseJson(const std::string& text);

/// A node of the definition's "type", named, parsed with the common parse.
std::shared_ptr<CPlanNode> ParseNode(const std::string& definition, const std::string& name = "n");

/// The message with which parsing the definition fails ("" when it parses).
std::string ParseFailure(const std::string& definition);

template <class T>
std::shared_ptr<T> ParseNodeAs(const std::string& definition, const std::string& name = "n")
{
    return std::dynamic_pointer_cast<T>(ParseNode(definition, name));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
