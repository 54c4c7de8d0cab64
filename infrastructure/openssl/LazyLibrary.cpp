#include "infrastructure/openssl/LazyLibrary.h"

#include "infrastructure/platform/SharedLibrary.h"

namespace Brix::Binding
{

void CLazyLibrary::SetCandidates(const char* const* candidates) noexcept
{
    std::lock_guard lock(m_loadMutex);
    if (!m_tried.load(std::memory_order_relaxed))
        m_candidates = candidates;
}

PlatformLibrary* CLazyLibrary::Load() noexcept
{
    // Concurrent first callers wait here for the one attempt; the handle is
    // written before the flag is released, so a caller that sees the flag set
    // also sees the handle.
    std::lock_guard lock(m_loadMutex);
    if (!m_tried.load(std::memory_order_relaxed))
    {
        for (const char* const* name = m_candidates; name && *name && !m_handle; ++name)
            m_handle = PlatformLibraryLoad(*name, 0);
        m_tried.store(true, std::memory_order_release);
    }
    return m_handle;
}

void* ResolveSlow(CLazyLibrary& library, CLazySymbol& symbol) noexcept
{
    PlatformLibrary* handle = library.Handle();
    if (!handle)
        return nullptr;
    // Two threads may look the same name up at once; both store the same
    // address, and the flag is published only after the address.
    void* address = PlatformLibrarySymbol(handle, symbol.name);
    symbol.address.store(address, std::memory_order_relaxed);
    symbol.lookedUp.store(true, std::memory_order_release);
    return address;
}

}  // namespace Brix::Binding
