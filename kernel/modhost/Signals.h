#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace Products::Common::Signals
{
namespace detail
{

/// A set of slots (functions without arguments) that an emission calls on
/// the emitting thread. Always held by a shared reference.
class signal_base
{
public:
    class slot_base
    {
    public:
        virtual ~slot_base() = default;
        virtual void Call() = 0;
    };

    template <typename... Args>
    class slot;

    /// Slots connected while an emission runs are not called by it.
    std::mutex m_stateMutex;
    std::condition_variable_any m_slotGone;
    std::mutex m_slotMutex;
    std::unordered_set<std::shared_ptr<slot_base>> m_slots;
};

template <>
class signal_base::slot<> : public signal_base::slot_base
{
public:
    explicit slot(std::function<void()> function) : m_function(std::move(function)) {}
    void Call() override { m_function(); }

private:
    std::function<void()> m_function;
};

}  // namespace detail

using Signal = std::shared_ptr<detail::signal_base>;

/// Weak references to a slot and its signal: a connection keeps neither
/// alive.
struct Connection
{
    std::weak_ptr<detail::signal_base::slot_base> slot;
    std::weak_ptr<detail::signal_base> signal;
};

Signal MakeSignal();

/// Adds a slot holding `function` to the signal.
Connection Connect(const Signal& signal, std::function<void()> function);

/// Calls every slot connected when the call starts, on this thread. An empty
/// function raises std::bad_function_call to the emitter.
void Emit(const Signal& signal);

/// Removes the slot from its signal; with `wait`, returns only after a call
/// of the slot that runs right now has finished (a slot must not disconnect
/// itself with `wait`). The connection is empty afterwards.
void Disconnect(Connection& connection, bool wait);

}  // namespace Products::Common::Signals
