#pragma once

#include <string>

#include "database/queryobjects/Condition.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// A container holding one terminal with the text: it renders exactly the
/// text, and further entries can be added to it.
QueryObjects::ConditionPtr MakeConditionFromText(const std::string& text);

/// Appends the text with the operator "and" to a container made by
/// MakeConditionFromText; returns the same holder so that calls chain.
QueryObjects::ConditionPtr& AppendAndCondition(QueryObjects::ConditionPtr& condition,
                                               const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
