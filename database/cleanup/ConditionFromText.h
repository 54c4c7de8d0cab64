#pragma once

#include <string>

#include "database/queryobjects/Condition.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// A container holding one terminal with the text: it renders exactly the
/// text, and further entries can be added to it.
QueryObjects::ConditionPtr MakeConditionFromText(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
