#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel/modhost/ModuleManager.h"

namespace Products::Common::Brix::TLSBrixModuleImpl
{

/// A snapshot of the TLS module's current instance, taken from the module
/// manager. The instance stays loaded while a snapshot holds it, so every
/// native handle made through a snapshot can be released through it.
///
/// The module's generic call entry is its entry function called with the
/// function number, the instance value, a pointer to the function's
/// word-sized arguments and their count; the function's status and outputs
/// come back through pointers among those arguments.
class ModuleHandleImpl
{
public:
    explicit ModuleHandleImpl(const ::Brix::Kernel::ModuleHost::CModuleManager& manager);

    /// False for no module or a module without an entry function.
    bool IsAvailable() const;
    /// The call entry's own result: 0 when the function ran, 7000 for a
    /// function the module does not know. Call only when available.
    std::uint32_t Call(std::uint32_t function,
                       std::initializer_list<::Brix::Kernel::ModuleHost::NativeWord> arguments) const;
    /// The build of the module file the snapshot runs from (0 for none).
    std::uint32_t Build() const;

private:
    ::Brix::Kernel::ModuleHost::ModuleHandlePtr m_module;
};

}  // namespace Products::Common::Brix::TLSBrixModuleImpl
