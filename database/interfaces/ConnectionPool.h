#pragma once

#include <memory>
#include <string>

#include "database/interfaces/Qos.h"

namespace Brix::Common::Database
{

class IConnection;

/// A connection taken from the pool; the connection goes back when the last
/// copy of the handle is dropped.
class IConnectionSmartPtr
{
public:
    virtual ~IConnectionSmartPtr() = default;

    virtual std::shared_ptr<IConnection> GetConnection() = 0;
};

}  // namespace Brix::Common::Database

namespace Brix::Database::Common
{

class CConnectionResource;

/// The pool every stored read or write of the server takes its connection from.
class IConnectionPool : public IQosInterceptorDI, public IQosAdviceMethodIdentifierDI
{
public:
    ~IConnectionPool() override = default;

    /// A checked connection, waiting up to `timeoutSeconds` for each free
    /// connection; raises "WaitForFreeConnection timeout!" when none came.
    virtual std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr> Acquire(
        int timeoutSeconds, const std::string& transactionName) = 0;
    /// Takes a connection back; called by the handle only.
    virtual void Release(const std::shared_ptr<CConnectionResource>& connection) = 0;
    virtual void SetQosReportInterval(int seconds) = 0;
};

}  // namespace Brix::Database::Common
