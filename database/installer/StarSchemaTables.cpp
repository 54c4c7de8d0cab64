/*
 * Lists the absent tables once, before anything is created, then runs two generated scripts for
 * each of them through one tokenizer made for the engine, so a run that finds nothing missing
 * executes no script.
 */
#include "database/installer/StarSchemaTables.h"

#include "database/odbc/OtlConnect.h"
#include "database/setup/ScriptRunner.h"
#include "database/setup/SqlStreamTokenizer.h"
#include "database/starschema/ExistingTables.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"

namespace Brix::Database::Installer
{

std::size_t CreateStarSchemaTables(otl_connect& connection,
                                   Brix::Database::Common::DAL::OdbcOtl::DatabaseType type)
{
    namespace LogMappers = Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
    const LogMappers::CStarSchema schema(type, nullptr, LogMappers::GetStarSchemaDocument());
    const auto missing = LogMappers::ListMissingTables(connection, type, schema.GetTableNames());
    const auto tokenizer = LogMappers::CreateStreamTokenizer(type);
    for (const auto& name : missing)
    {
        // The pointer is dereferenced untested: the search was given names from this same schema
        // object, so FindTable has to know them.
        const LogMappers::StarSchemaTable& table = *schema.FindTable(name);
        Brix::Setup::Common::Database::Framework::RunScript(LogMappers::CStarSchema::CreateText(table, type),
                                                            *tokenizer, connection);
        // Runs second because an index needs its table to exist.
        Brix::Setup::Common::Database::Framework::RunScript(
            LogMappers::CStarSchema::CreateIndexText(table, type), *tokenizer, connection);
    }
    // Reached only when no script threw, so the count covers completed tables.
    return missing.size();
}

}  // namespace Brix::Database::Installer
