#pragma once
// A minimal lazy generator for C++20 coroutines: each resumption runs the
// coroutine to its next co_yield; an exception inside it is rethrown to the
// caller at the resumption that met it.

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace Brix::Common::Library
{

template <typename T>
class Generator
{
public:
    struct promise_type
    {
        std::optional<T> value;
        std::exception_ptr error;

        Generator get_return_object() { return Generator(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(T next)
        {
            value = std::move(next);
            return {};
        }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Generator(Generator&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    ~Generator()
    {
        if (m_handle)
            m_handle.destroy();
    }

    /// Resumes the coroutine; the next value, or none once it has finished.
    std::optional<T> Next()
    {
        if (!m_handle || m_handle.done())
            return std::nullopt;
        m_handle.promise().value.reset();
        m_handle.resume();
        if (auto error = std::exchange(m_handle.promise().error, nullptr))
            std::rethrow_exception(error);
        return std::exchange(m_handle.promise().value, std::nullopt);
    }

private:
    explicit Generator(Handle handle) : m_handle(handle) {}

    Handle m_handle;
};

}  // namespace Brix::Common::Library
