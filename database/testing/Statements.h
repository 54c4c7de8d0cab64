#pragma once

#include <string>
#include <vector>

namespace Brix::Testing
{

/// Runs the statements in order on a connection of their own to the
/// database and commits them together.
void ExecuteStatements(const std::string& connectionString, const std::vector<std::string>& statements);

}  // namespace Brix::Testing
