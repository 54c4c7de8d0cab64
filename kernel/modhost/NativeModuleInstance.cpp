/*
 * Drives one native module through its open, query, identify and close commands, all sent through
 * a single entry function. Opening loads the module on demand and stores the handle it returns;
 * that handle then goes with the later commands. A non-zero handle means an instance is open and
 * must be closed exactly once, while the module is still held. Moves hand over that duty.
 */
#include "kernel/modhost/NativeModuleInstance.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr std::uint32_t kOpen = 3018;
constexpr std::uint32_t kClose = 3020;
constexpr std::uint32_t kQuery = 3021;
constexpr std::uint32_t kIdentify = 3022;
constexpr std::uint32_t kNotLoaded = 5000;

NativeWord Word(const void* pointer)
{
    return reinterpret_cast<NativeWord>(pointer);
}

}  // namespace

NativeModuleInstance::NativeModuleInstance(Loader loader, std::int32_t openCode, void* openContext)
    : m_loader(std::move(loader)), m_openCode(openCode), m_openContext(openContext)
{
}

NativeModuleInstance::~NativeModuleInstance()
{
    Close();
}

// The source's handle and entry function are emptied, so its destructor sends no second close for
// the same instance.
NativeModuleInstance::NativeModuleInstance(NativeModuleInstance&& other) noexcept
    : m_loader(std::move(other.m_loader)),
      m_module(std::exchange(other.m_module, nullptr)),
      m_entry(std::exchange(other.m_entry, nullptr)),
      m_handle(std::exchange(other.m_handle, 0)),
      m_queryResult(std::exchange(other.m_queryResult, 0)),
      m_openCode(other.m_openCode),
      m_openContext(other.m_openContext),
      m_identity(other.m_identity),
      m_lastResult(other.m_lastResult)
{
}

NativeModuleInstance& NativeModuleInstance::operator=(NativeModuleInstance&& other) noexcept
{
    if (this != &other)
    {
        // Releases the target's own instance first, because the assignments below overwrite its
        // handle. The self-check above keeps an object from closing itself here.
        Close();
        m_loader = std::move(other.m_loader);
        m_module = std::exchange(other.m_module, nullptr);
        m_entry = std::exchange(other.m_entry, nullptr);
        m_handle = std::exchange(other.m_handle, 0);
        m_queryResult = std::exchange(other.m_queryResult, 0);
        m_openCode = other.m_openCode;
        m_openContext = other.m_openContext;
        m_identity = other.m_identity;
        m_lastResult = other.m_lastResult;
    }
    return *this;
}

std::uint32_t NativeModuleInstance::CallEntry(std::uint32_t function, NativeWord a1, NativeWord a2,
                                              NativeWord a3, NativeWord a4, NativeWord a5, NativeWord a6,
                                              NativeWord a7) const
{
    return m_entry == nullptr ? kStatusModuleMissing : m_entry(function, a1, a2, a3, a4, a5, a6, a7);
}

void NativeModuleInstance::CloseHandle()
{
    if (m_handle != 0)
    {
        CallEntry(kClose, m_handle);
        m_handle = 0;
        m_queryResult = 0;
    }
}

bool NativeModuleInstance::Open(std::uint32_t flags, NativeWord argument)
{
    CloseHandle();
    if (!m_module || m_entry == nullptr)
    {
        // A module held from an earlier Open is reused. An empty loader yields an empty pair and
        // ends as 5000, just like a failed load.
        std::tie(m_module, m_entry) = m_loader ? m_loader() : LoaderInstance{};
        if (!m_module || m_entry == nullptr)
        {
            m_lastResult = kNotLoaded;
            return false;
        }
    }
    // The open code is sign-extended: -2 becomes 0xFFFFFFFFFFFFFFFE in a 64-bit word. When opening
    // fails the module stays held, so the next attempt skips loading.
    m_lastResult = CallEntry(kOpen, static_cast<NativeWord>(static_cast<std::int64_t>(m_openCode)), 0, flags,
                             argument, Word(m_openContext), Word(&m_handle));
    if (m_lastResult != 0)
    {
        return false;
    }
    // The results of these two calls are not examined; LastResult() tells only how opening went.
    CallEntry(kQuery, m_handle, Word(&m_queryResult));
    CallEntry(kIdentify, m_handle, 0, 0, Word(&m_identity), 0, 0, 0);
    return true;
}

void NativeModuleInstance::Close()
{
    // The close command runs through the module's entry function, so it must precede the release
    // of the module.
    CloseHandle();
    m_module.reset();
    m_entry = nullptr;
}

}  // namespace Brix::Kernel::ModuleHost
