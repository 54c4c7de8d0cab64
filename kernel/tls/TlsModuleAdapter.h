#pragma once

#include <memory>

#include "kernel/modhost/ModuleManager.h"
#include "kernel/tls/GenericModuleImpl.h"
#include "kernel/tls/TlsModuleHandle.h"

namespace Products::Common::TLS
{

/// The adapter over the process's module manager and its TLS module.
using TlsModuleAdapter =
    GenericModuleImpl::GenericModuleImpl<std::shared_ptr<::Brix::Kernel::ModuleHost::CModuleManager>,
                                         Brix::TLSBrixModuleImpl::ModuleHandleImpl>;

}  // namespace Products::Common::TLS
