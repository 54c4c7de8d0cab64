/*
 * Keeps sets of callbacks and calls them on the emitting thread with no lock held, so a callback
 * may itself connect further slots. The signal owns its slots, and an emission holds each one only
 * for the length of its call. A waiting disconnect relies on this: it removes the slot and sleeps
 * until the slot object is gone.
 */
#include "kernel/modhost/Signals.h"

#include <vector>

namespace Products::Common::Signals
{

Signal MakeSignal()
{
    return std::make_shared<detail::signal_base>();
}

Connection Connect(const Signal& signal, std::function<void()> function)
{
    auto slot = std::make_shared<detail::signal_base::slot<>>(std::move(function));
    {
        std::lock_guard lock(signal->m_slotMutex);
        signal->m_slots.insert(slot);
    }
    return Connection{slot, signal};
}

void Emit(const Signal& signal)
{
    // Weak copies let a slot that is removed and released before its turn be skipped. The order is
    // that of an unordered set, so callers cannot rely on it.
    std::vector<std::weak_ptr<detail::signal_base::slot_base>> slots;
    {
        std::lock_guard lock(signal->m_slotMutex);
        slots.assign(signal->m_slots.begin(), signal->m_slots.end());
    }
    for (const auto& weak : slots)
    {
        if (auto strong = weak.lock())
        {
            strong->Call();
        }
        // A slot disconnected during its call may have lost its last
        // reference just now: wake the disconnects that wait for it.
        std::lock_guard lock(signal->m_stateMutex);
        if (weak.expired())
        {
            signal->m_slotGone.notify_all();
        }
    }
}

void Disconnect(Connection& connection, bool wait)
{
    auto signal = connection.signal.lock();
    auto slot = connection.slot.lock();
    if (slot)
    {
        if (signal)
        {
            std::lock_guard lock(signal->m_slotMutex);
            signal->m_slots.erase(slot);
        }
        if (wait && signal)
        {
            std::weak_ptr<detail::signal_base::slot_base> weak = slot;
            // The wait below ends when the last reference goes, so this function has to give up
            // its own first.
            slot.reset();
            std::unique_lock lock(signal->m_stateMutex);
            signal->m_slotGone.wait(lock, [&] { return weak.expired(); });
        }
    }
    connection.slot.reset();
    connection.signal.reset();
}

}  // namespace Products::Common::Signals
