/*
 * Runs a list of SQL texts on one connection and builds such texts to seed static objects.
 * AddStaticObjectRows executes nothing: it appends two inserts for the same uuid to the caller's
 * list, which ExecuteStatements can then run.
 */
#include "database/testing/Statements.h"

#include "database/odbc/OtlConnect.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{

void ExecuteStatements(const std::string& connectionString, const std::vector<std::string>& statements)
{
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    for (const auto& statement : statements)
        connection.direct_exec(statement.c_str());
    // A statement that throws leaves the loop before this commit, so rows inserted ahead of it are
    // not committed here.
    connection.commit();
    connection.logoff();
}

void AddStaticObjectRows(std::vector<std::string>& statements, const std::string& uuid, int id,
                         int objectType, long long guard)
{
    statements.push_back("INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" +
                         std::to_string(id) + ", " + UuidLiteral(uuid) + ")");
    statements.push_back(
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "VALUES (" +
        UuidLiteral(uuid) + ", " + std::to_string(guard) + ", 1, " + std::to_string(objectType) + ")");
}

}  // namespace Brix::Testing
