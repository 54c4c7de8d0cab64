#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Brix::Common::Module
{

/// Owns one exception object of a concrete class and can throw a copy of it
/// with that exact class. Travels inside CResponseException from the module
/// that failed to the module that asked.
class CExceptionHolder
{
public:
    /// Throws a copy of the held exception as its own class, with all its data.
    [[noreturn]] virtual void Rethrow() const = 0;
    virtual ~CExceptionHolder() = default;
    /// Text of the held exception.
    virtual const char* What() const = 0;
};

template <class T>
class CExceptionHolderImpl final : public CExceptionHolder
{
public:
    explicit CExceptionHolderImpl(std::unique_ptr<T> exception) : m_exception(std::move(exception)) {}
    explicit CExceptionHolderImpl(const T& exception) : m_exception(std::make_unique<T>(exception)) {}

    [[noreturn]] void Rethrow() const override { throw T(*m_exception); }
    const char* What() const override { return m_exception->what(); }
    const T& GetException() const { return *m_exception; }

private:
    std::unique_ptr<T> m_exception;
};

/// Base of every exception that may cross modules inside a response.
/// Clone makes a holder that rethrows a copy with the class that implements
/// Clone (see CInterModuleExceptionImpl).
class CInterModuleException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    ~CInterModuleException() override = default;

    /// A new holder owning a heap copy of this exception.
    virtual std::unique_ptr<CExceptionHolder> Clone() const = 0;
};

/// Implements Clone for class T: the copy and the holder are of class T, so a
/// subclass of T that does not derive from CInterModuleExceptionImpl of its
/// own is cloned as a T.
template <class T>
class CInterModuleExceptionImpl : public CInterModuleException
{
public:
    using CInterModuleException::CInterModuleException;

    std::unique_ptr<CExceptionHolder> Clone() const override
    {
        return std::make_unique<CExceptionHolderImpl<T>>(static_cast<const T&>(*this));
    }
};

/// The exception a requester receives for a failure that has no class of its
/// own on the bus (any standard exception of a handler).
class CInterModuleExceptionDefault : public CInterModuleExceptionImpl<CInterModuleExceptionDefault>
{
public:
    using CInterModuleExceptionImpl::CInterModuleExceptionImpl;
};

/// An inter-module exception that names a translatable text.
class CLocalizedException : public CInterModuleExceptionImpl<CLocalizedException>
{
public:
    CLocalizedException(const std::string& text, std::uint64_t localizedTextId)
        : CInterModuleExceptionImpl(text), m_localizedTextId(localizedTextId)
    {
    }

    std::uint64_t GetLocalizedTextId() const { return m_localizedTextId; }

private:
    std::uint64_t m_localizedTextId;
};

}  // namespace Brix::Common::Module
