#pragma once
// Lazily loaded libraries and lazily looked-up functions, the machinery under
// the stubs that stand in for OpenSSL and the ODBC driver manager: the first
// call of any stub of a library loads it (trying its candidate names once, in
// order), the first call of each stub looks its function up once, and every
// later call costs two atomic flag reads. A library or function that was not
// found stays missing for the life of the process.

#include <atomic>
#include <mutex>

struct PlatformLibrary;

namespace Brix::Binding
{

/// A library loaded on first use. Candidate names are tried in order through
/// PlatformLibraryLoad; the handle is never closed.
class CLazyLibrary
{
public:
    /// `candidates` is a null-terminated list of names that outlives the object.
    constexpr explicit CLazyLibrary(const char* const* candidates) noexcept : m_candidates(candidates) {}

    CLazyLibrary(const CLazyLibrary&) = delete;
    CLazyLibrary& operator=(const CLazyLibrary&) = delete;

    /// The library's handle, loading it on the first call; null when no
    /// candidate loaded (then the loader's reason is in the last-error record).
    PlatformLibrary* Handle() noexcept
    {
        if (m_tried.load(std::memory_order_acquire))
            return m_handle;
        return Load();
    }

    /// Replaces the candidate names; only before the first Handle() call has
    /// any effect. Used by tests that need a missing or a stand-in library.
    void SetCandidates(const char* const* candidates) noexcept;

private:
    PlatformLibrary* Load() noexcept;

    const char* const* m_candidates;
    PlatformLibrary* m_handle = nullptr;
    std::atomic<bool> m_tried{false};
    std::mutex m_loadMutex;
};

/// One function of a lazy library: its name and, once looked up, its address.
struct CLazySymbol
{
    constexpr explicit CLazySymbol(const char* name) noexcept : name(name) {}

    const char* const name;
    std::atomic<void*> address{nullptr};
    std::atomic<bool> lookedUp{false};
};

/// First-use path of Resolve: loads the library and looks the name up once.
void* ResolveSlow(CLazyLibrary& library, CLazySymbol& symbol) noexcept;

/// Address of the symbol in the library, loading and looking up on first use;
/// null when the library or the function is missing.
inline void* Resolve(CLazyLibrary& library, CLazySymbol& symbol) noexcept
{
    if (symbol.lookedUp.load(std::memory_order_acquire))
        return symbol.address.load(std::memory_order_relaxed);
    return ResolveSlow(library, symbol);
}

}  // namespace Brix::Binding
