/*
 * Assembles the resource collection that a test hands to a module's Initialize.
 */
#include "kernel/testing/TestResources.h"

#include "kernel/IdGenerator.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"

namespace Brix::Testing
{

TestResources::TestResources()
    : collection(std::make_shared<Brix::Common::Library::Service::CResourceCollection>()),
      bus(std::make_shared<Brix::Kernel::Common::CBus>())
{
    // The bus is also kept as a member, so a test can use the very bus its modules find in the
    // collection.
    collection->AddResource(bus, false);
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
    // Uses the defaults, root "/tmp/" and product type 3; creating it also installs the scramble
    // key table.
    collection->AddResource(std::make_shared<CTestInstallConfiguration>(), false);
    collection->AddResource(std::make_shared<CTestConfiguration>(), false);
}

}  // namespace Brix::Testing
