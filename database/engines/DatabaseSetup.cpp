#include "database/engines/DatabaseSetup.h"

#include <exception>

#include "database/mappers/DBBuilder.h"
#include "database/schema/DBSetupper.h"

namespace Brix::Database::Engines
{

void RunDatabaseSetup(Brix::Database::Common::IDBBuilder& builder,
                      const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator)
{
    std::shared_ptr<Brix::Common::Database::IMapper> mapper;
    try
    {
        mapper = builder.GetMapper(Brix::Common::Database::MapperType::DBSetupper);
    }
    catch (const std::exception&)
    {
        // A builder without a setupper brings no schema of its own.
        return;
    }
    if (const auto setupper = std::dynamic_pointer_cast<Brix::Common::Database::IDBSetupper>(mapper))
        setupper->PerformUpgradeIfNecessary(translator);
}

}  // namespace Brix::Database::Engines
