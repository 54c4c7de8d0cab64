#include "database/testing/Statements.h"

#include "database/odbc/OtlConnect.h"

namespace Brix::Testing
{

void ExecuteStatements(const std::string& connectionString, const std::vector<std::string>& statements)
{
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    for (const auto& statement : statements)
        connection.direct_exec(statement.c_str());
    connection.commit();
    connection.logoff();
}

}  // namespace Brix::Testing
