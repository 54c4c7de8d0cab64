/*
 * Holds the module handle fetched at construction and makes calls through it, so a later reload in
 * the manager does not change where these calls go.
 */
#include "kernel/tls/TlsModuleHandle.h"

namespace Products::Common::Brix::TLSBrixModuleImpl
{

using ::Brix::Kernel::ModuleHost::NativeWord;

ModuleHandleImpl::ModuleHandleImpl(const ::Brix::Kernel::ModuleHost::CModuleManager& manager)
    : m_module(manager.GetModule(::Brix::Kernel::ModuleHost::kModuleTls))
{
}

bool ModuleHandleImpl::IsAvailable() const
{
    return m_module && m_module->entry != nullptr;
}

std::uint32_t ModuleHandleImpl::Call(std::uint32_t function,
                                     std::initializer_list<NativeWord> arguments) const
{
    // The argument array lives until the caller's full expression ends, so the pointer is good
    // during the call but not after it.
    return m_module->entry(function, m_module->instance, reinterpret_cast<NativeWord>(arguments.begin()),
                           arguments.size(), 0, 0, 0, 0);
}

std::uint32_t ModuleHandleImpl::Build() const
{
    return m_module ? m_module->build : 0;
}

}  // namespace Products::Common::Brix::TLSBrixModuleImpl
