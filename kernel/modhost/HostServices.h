#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "kernel/interfaces/Logger.h"
#include "kernel/modhost/NativeModule.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{

class CModuleManager;

/// The callback the server hands to the loader and every module: a service
/// code and its word-sized arguments. With the code's top bit set, the first
/// argument points to an array of the arguments instead. Codes without a
/// service answer 7000; an exception inside a service is logged and answers
/// 5000. Safe on any thread; it keeps no state of its own.
std::uint32_t HostServices(std::uint32_t code, NativeWord a1, NativeWord a2, NativeWord a3, NativeWord a4,
                           NativeWord a5, NativeWord a6, NativeWord a7);

/// (chain, length, flags, host name, out verdict): the status of the check.
using VerifyCertificateChainCallback = std::function<std::uint32_t(
    const std::uint8_t*, std::size_t, std::uint32_t, const char*, std::uint32_t*)>;

/// The process-wide parts the services use: the module manager (held
/// weakly), the module manager's log and the certificate-chain check (an
/// empty callback removes it). Set before modules run.
void SetHostServicesManager(std::weak_ptr<CModuleManager> manager);
void SetHostServicesLogger(std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger);
void SetVerifyCertificateChainCallback(VerifyCertificateChainCallback callback);

/// A body for one service code that another part of the server provides
/// (the kernel's program-data directory, the configuration engine's
/// transaction notice): the call's words, as many as `arguments` says for
/// the array form of the call.
using KernelHostService = std::function<std::uint32_t(const HostServiceArguments&)>;
/// Registers `service` for `code` (an empty function removes it). A code
/// that the host serves itself cannot be taken over: that throws
/// std::logic_error.
void SetKernelHostService(std::uint32_t code, std::uint8_t arguments, KernelHostService service);

}  // namespace Brix::Kernel::ModuleHost
