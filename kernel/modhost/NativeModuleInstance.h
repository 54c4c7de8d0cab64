#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "kernel/modhost/ModuleManager.h"

namespace Brix::Kernel::ModuleHost
{

/// An open instance of a native module's own protocol: the loaded module,
/// its entry function and the instance the module opened. The open code,
/// open context, flags, argument, query result and identity belong to the
/// module's protocol and are only passed through. Movable, not copyable;
/// closing and the destructor release the instance and the module.
class NativeModuleInstance
{
public:
    /// Loads a fresh instance of the configured module: the module and its
    /// entry function, either empty when it does not load.
    using Loader = std::function<LoaderInstance()>;

    NativeModuleInstance(Loader loader, std::int32_t openCode, void* openContext);
    ~NativeModuleInstance();
    NativeModuleInstance(NativeModuleInstance&& other) noexcept;
    NativeModuleInstance& operator=(NativeModuleInstance&& other) noexcept;
    NativeModuleInstance(const NativeModuleInstance&) = delete;
    NativeModuleInstance& operator=(const NativeModuleInstance&) = delete;

    /// Closes an instance already open, loads the module when none is held,
    /// opens an instance (3018) and reads its query result (3021) and
    /// identity (3022). False on failure, with the reason in LastResult():
    /// the module's result, or 5000 when the module does not load.
    bool Open(std::uint32_t flags, NativeWord argument);
    /// Closes the open instance (3020) and releases the module.
    void Close();

    NativeWord Handle() const { return m_handle; }
    NativeWord QueryResult() const { return m_queryResult; }
    std::int32_t Identity() const { return m_identity; }
    std::uint32_t LastResult() const { return m_lastResult; }

private:
    std::uint32_t CallEntry(std::uint32_t function, NativeWord a1 = 0, NativeWord a2 = 0, NativeWord a3 = 0,
                            NativeWord a4 = 0, NativeWord a5 = 0, NativeWord a6 = 0, NativeWord a7 = 0) const;
    void CloseHandle();

    Loader m_loader;
    ModuleHandlePtr m_module;
    EntryFunction m_entry = nullptr;
    NativeWord m_handle = 0;
    NativeWord m_queryResult = 0;
    std::int32_t m_openCode = 0;
    void* m_openContext = nullptr;
    std::int32_t m_identity = 0;
    std::uint32_t m_lastResult = 0;
};

}  // namespace Brix::Kernel::ModuleHost
