/*
 * Starts the database upgrade through the setupper interface, which the header only
 * forward-declares, so callers need not include its definition.
 */
#include "database/engines/DatabaseSetup.h"

#include <stdexcept>

#include "database/setup/upgrade/DBSetupper.h"

namespace Brix::Database::Engines
{

void RunDatabaseSetup(const std::shared_ptr<Brix::Common::Database::IDBSetupper>& setupper,
                      const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator)
{
    // Calling through an empty shared_ptr is undefined behaviour, so a null setupper becomes an
    // exception before any upgrade work starts.
    if (!setupper)
        throw std::runtime_error("RunDatabaseSetup: the database builder made no database setupper");
    setupper->PerformUpgradeIfNecessary(translator);
}

}  // namespace Brix::Database::Engines
