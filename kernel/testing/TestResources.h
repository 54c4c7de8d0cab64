#pragma once

#include <memory>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"

namespace Brix::Testing
{

/// A real bus and identifier generator with the other resources modules
/// need: a test install configuration and a configuration resource.
struct TestResources
{
    TestResources();

    std::shared_ptr<Brix::Common::Library::Service::CResourceCollection> collection;
    std::shared_ptr<Brix::Kernel::Common::CBus> bus;
};

}  // namespace Brix::Testing
