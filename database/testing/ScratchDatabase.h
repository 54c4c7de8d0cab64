#pragma once

#include <string>

class otl_connect;

namespace Brix::Testing
{

/// A database of its own on the test server, for tests that install or set
/// up a whole schema: created empty by the constructor and dropped by the
/// destructor. The name is unique per process and call.
class CScratchDatabase
{
public:
    explicit CScratchDatabase(const std::string& prefix);
    ~CScratchDatabase();
    CScratchDatabase(const CScratchDatabase&) = delete;
    CScratchDatabase& operator=(const CScratchDatabase&) = delete;

    const std::string& Name() const { return m_name; }
    /// The test connection string pointed at this database.
    const std::string& ConnectionString() const { return m_connectionString; }

private:
    std::string m_name;
    std::string m_connectionString;
};

/// Executes statements on a new connection to the database and commits.
void ExecuteOn(const std::string& connectionString, const std::string& sql);
/// The first column of the first row, as text ("" when no row).
std::string QueryText(const std::string& connectionString, const std::string& sql);
/// The same for a long binary or text column, read whole.
std::string QueryLong(const std::string& connectionString, const std::string& sql);
/// The first column of the first row as an integer, on an open connection
/// inside its transaction (-1 when no row).
long long QueryScalarOn(otl_connect& connection, const std::string& sql);

}  // namespace Brix::Testing
