#pragma once

#include <string>
#include <vector>

namespace Brix::Testing
{

/// Runs the statements in order on a connection of their own to the
/// database and commits them together.
void ExecuteStatements(const std::string& connectionString, const std::vector<std::string>& statements);

/// Appends the statements that seed a static object's id and its change-log
/// row with the guard and version 1.
void AddStaticObjectRows(std::vector<std::string>& statements, const std::string& uuid, int id,
                         int objectType, long long guard);

}  // namespace Brix::Testing
