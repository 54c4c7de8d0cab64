#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Common::DataDefinition::Logs
{
enum LogType : int;
}

namespace Brix::Common::Database
{

class ILogBackup;

/// The mapper (MapperType::DBSetupper) that brings what the program owns in the database
/// (routines, views, the log star schema and the version records) up to the
/// program's level. The database module calls PerformUpgradeIfNecessary once
/// while it initialises; every operation opens its own transactions.
class IDBSetupper : public virtual IMapper
{
public:
    ~IDBSetupper() override = default;

    /// Runs the engine's routine script statement by statement in one
    /// transaction and commits.
    virtual void CreateProceduresViewsFunctions() = 0;
    /// Drops every view, then every function, then every procedure.
    virtual void DeleteAllProceduresViewsFunctions() = 0;
    virtual std::int32_t GetNumberOfProceduresViewsFunctions() = 0;
    /// The names of routines and views, sorted byte-wise.
    virtual std::vector<std::string> GetNamesOfProceduresViewsFunctions() = 0;
    /// The complete routine script of the engine; the same text on every call.
    virtual std::string GetSchemaCode() = 0;
    /// Checks the base-schema version and brings routines, views, star
    /// schema and logs up to date. The translator may be empty.
    virtual void PerformUpgradeIfNecessary(
        const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator) = 0;
    /// The base-schema version the program requires.
    virtual std::int32_t GetDatabaseVersion() = 0;
    /// Hands the backed-up logs of one type to the log processing.
    virtual void RecoverFromBackup(Brix::Common::DataDefinition::Logs::LogType logType,
                                   const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
                                   const std::shared_ptr<ILogBackup>& backup, std::uint64_t byteLimit) = 0;
};

}  // namespace Brix::Common::Database
