#include <memory>

#include "database/engines/DBBuilders.h"
#include "database/logupgrade/UpgradeLogMapperStandIn.h"
#include "database/mappers/KeyValueAccessMapper.h"
#include "database/mappers/PlaceholderMapper.h"
#include "database/mappers/WakeUpMapper.h"

namespace Brix::Database::Engines
{

using Brix::Common::Database::MapperType;
using Brix::Database::Common::DAL::OdbcOtl::MapperBuildContext;
using Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry;

std::vector<MapperFactoryEntry> CreateServerMapperSet()
{
    return {
        {"CKeyValueAccessMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CKeyValueAccessMapper>(
                 c.databaseType, c.pool);
         }},
        {"LogMappers::CUpgradeLogMapper",
         [](MapperBuildContext&) {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CUpgradeLogMapper>();
         }},
        {"CWakeUpMapper",
         [](MapperBuildContext& c) {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CWakeUpMapper>(c.pool,
                                                                                          c.databaseType);
         }},
        // The accelerator access and dynamic-group storage mappers are asked
        // for by the database module; until their subsystems land, their types
        // are held by mappers that offer no interface, which the module skips.
        {"Accelerator::CNullAcceleratorAccessMapper",
         [](MapperBuildContext&)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CPlaceholderMapper>(
                 MapperType::AcceleratorAccessMapper);
         }},
        {"DataStorage::CDGMemStorageMapper",
         [](MapperBuildContext&)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CPlaceholderMapper>(
                 MapperType::DGMemStorageMapper);
         }},
    };
}

}  // namespace Brix::Database::Engines
