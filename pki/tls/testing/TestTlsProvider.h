#pragma once

#include <memory>

#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/standin/StandInTlsModule.h"
#include "kernel/tls/TLSProviderResource.h"
#include "kernel/tls/TlsModuleAdapter.h"

namespace Brix::Testing
{

/// A TLS provider over a module manager whose TLS module is the in-process
/// stand-in, without module files.
inline std::shared_ptr<Brix::Kernel::Common::TLSProviderResource> MakeStandInTlsProvider()
{
    auto manager = std::make_shared<Brix::Kernel::ModuleHost::CModuleManager>();
    manager->SetModule(
        Brix::Kernel::ModuleHost::kModuleTls,
        Brix::Kernel::ModuleHost::MakeModuleHandle(&Brix::Kernel::ModuleHost::StandIn::TlsModuleEntry));
    return std::make_shared<Brix::Kernel::Common::TLSProviderResource>(
        Products::Common::TLS::TlsModuleAdapter::CreateImpl(manager));
}

}  // namespace Brix::Testing
