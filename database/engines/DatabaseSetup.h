#pragma once

#include <memory>

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Database::Common
{
class IDBBuilder;
}

namespace Brix::Database::Engines
{

/// The set-up step of the database module's initialisation: asks the builder
/// for the database setupper (mapper type 320) and runs its upgrade flow once
/// with the translator (which may be empty). A builder that raises a standard
/// exception for the lookup, or files something that is not a setupper, is
/// skipped; errors of the upgrade itself leave this function.
void RunDatabaseSetup(Brix::Database::Common::IDBBuilder& builder,
                      const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator);

}  // namespace Brix::Database::Engines
