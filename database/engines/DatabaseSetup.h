#pragma once

#include <memory>

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Common::Database
{
class IDBSetupper;
}

namespace Brix::Database::Engines
{

/// The set-up step of the database module's initialisation: runs the upgrade
/// flow of the builder's database setupper once with the translator (which may
/// be empty). A missing setupper throws "RunDatabaseSetup: the database
/// builder made no database setupper"; errors of the upgrade leave as they are.
void RunDatabaseSetup(const std::shared_ptr<Brix::Common::Database::IDBSetupper>& setupper,
                      const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator);

}  // namespace Brix::Database::Engines
