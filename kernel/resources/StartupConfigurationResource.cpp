/*
 * Registers two parameters, fills them from the file at the given path and refuses to construct
 * unless both hold a usable value. Their defaults, None and an empty string, double as the marks
 * of a missing setting, so the check after the read needs no separate record of what was found.
 * The getters look the values up again under the same two keys.
 */
#include "kernel/resources/StartupConfigurationResource.h"

#include <stdexcept>

#include "infrastructure/configuration/BoostProgramOptionsReader.h"
#include "infrastructure/configuration/EnumParameter.h"
#include "infrastructure/configuration/StringParameter.h"

namespace Brix::Kernel::Common
{

namespace
{

using Brix::Common::Kernel::DatabaseType;
namespace Cfg = Products::Common::Brix::Configuration;

const char* const kDatabaseType = "DatabaseType";
const char* const kDatabaseConnectionString = "DatabaseConnectionString";

}  // namespace

CStartupConfigurationResource::CStartupConfigurationResource(const std::string& path)
{
    AddParameter(std::make_shared<Cfg::CStringParameter<Cfg::CEmptyValidator>>(
        kDatabaseConnectionString, "", "Connection string of the database"));
    // None has no entry in the name list, so it stands only for a setting that was not given.
    AddParameter(std::make_shared<Cfg::CEnumParameter<DatabaseType>>(
        kDatabaseType, DatabaseType::None,
        Cfg::CEnumParameter<DatabaseType>::ValueNames{{DatabaseType::MySqlOdbc, "MySqlOdbc"},
                                                      {DatabaseType::SQLiteNative, "SQLiteNative"},
                                                      {DatabaseType::MSSQLOdbc, "MSSQLOdbc"}},
        "Database engine"));

    // Read is handed this object, so both parameters must be registered by now.
    Cfg::CBoostProgramOptionsReader reader(path, {});
    reader.Read(*this);

    // A file that sets only DatabaseType=SQLiteNative leaves the connection string empty and is
    // rejected here.
    if (GetDatabaseType() == DatabaseType::None || GetDatabaseConnectionString().empty())
    {
        throw std::runtime_error(
            "Invalid startup configuration. Cannot read input file or settings are incorrect.The expected "
            "filename was:" +
            path);
    }
}

DatabaseType CStartupConfigurationResource::GetDatabaseType() const
{
    return GetParameter(kDatabaseType)->GetValue<DatabaseType>();
}

std::string CStartupConfigurationResource::GetDatabaseConnectionString() const
{
    return GetParameter(kDatabaseConnectionString)->GetValueAsString();
}

}  // namespace Brix::Kernel::Common
