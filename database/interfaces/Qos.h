/*
 * Declares the contract between a connection pool and the code that watches its quality of
 * service. The pool side takes an interceptor and an identifier source through the two DI
 * interfaces. Each acquisition is then reported under a number from that source, while releases
 * and recycling failures are reported without one.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Common::Database
{
class IConnection;
}

namespace Brix::Database::Common
{

/// One period of the pool's quality-of-service figures.
struct QosStatistics
{
    std::uint32_t ActiveConnections = 0;
    std::uint32_t TimeoutConnections = 0;
    std::uint32_t WaitingForAcquire = 0;
    std::uint32_t RecycleFailure = 0;
    /// Milliseconds.
    std::uint32_t AverageConnectionDuration = 0;
};

class IQosInterceptor
{
public:
    virtual ~IQosInterceptor() = default;

    virtual void SetNextInterceptor(const std::shared_ptr<IQosInterceptor>& next) = 0;
};

// The common base of the three advice interfaces. They inherit it virtually so that an interceptor
// implementing all of them holds a single base object; with plain inheritance a conversion to this
// type would be ambiguous.
class IQosConnectionPoolAdvice
{
public:
    virtual ~IQosConnectionPoolAdvice() = default;
};

class IQosConnectionAcquireAdvice : public virtual IQosConnectionPoolAdvice
{
public:
    // The identifier links this call to the OnAcquired or OnAcquireFailed of the same attempt. The
    // name cannot do that, because nothing here requires it to be unique.
    virtual void OnBeforeAcquire(std::uint64_t acquisitionId, const std::string& name) = 0;
    virtual void OnAcquired(std::uint64_t acquisitionId,
                            const std::shared_ptr<Brix::Common::Database::IConnection>& connection,
                            const std::string& name) = 0;
    virtual void OnAcquireFailed(std::uint64_t acquisitionId, const std::string& name) = 0;
};

class IQosConnectionReleaseAdvice : public virtual IQosConnectionPoolAdvice
{
public:
    // Carries no acquisition identifier, so an implementation that measures how long a connection
    // was held has to match it to OnAcquired by the connection itself.
    virtual void OnRelease(const std::shared_ptr<Brix::Common::Database::IConnection>& connection) = 0;
};

class IQosConnectionRecycleFailureAdvice : public virtual IQosConnectionPoolAdvice
{
public:
    virtual void OnRecycleFailure() = 0;
};

/// What the pool calls on every acquisition, release and failed recycling.
class IQosConnectionPoolInterceptor : public IQosInterceptor,
                                      public IQosConnectionAcquireAdvice,
                                      public IQosConnectionReleaseAdvice,
                                      public IQosConnectionRecycleFailureAdvice
{
};

/// The source of unique acquisition identifiers (1, 2, 3 ...).
class IQosAdviceMethodIdentifier
{
public:
    virtual ~IQosAdviceMethodIdentifier() = default;

    virtual std::uint64_t GetNextIdentifier() = 0;
};

/// Something an interceptor can be attached to.
class IQosInterceptorDI
{
public:
    virtual ~IQosInterceptorDI() = default;

    virtual std::shared_ptr<IQosConnectionPoolInterceptor> GetQosInterceptor() = 0;
    /// Keeps the interceptor only when it is an IQosConnectionPoolInterceptor.
    virtual void SetQosInterceptor(const std::shared_ptr<IQosInterceptor>& interceptor) = 0;
};

class IQosAdviceMethodIdentifierDI
{
public:
    virtual ~IQosAdviceMethodIdentifierDI() = default;

    virtual void SetQosAdviceMethodIdentifier(
        const std::shared_ptr<IQosAdviceMethodIdentifier>& identifier) = 0;
    virtual std::shared_ptr<IQosAdviceMethodIdentifier> GetQosAdviceMethodIdentifier() = 0;
};

}  // namespace Brix::Database::Common
