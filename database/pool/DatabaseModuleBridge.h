#pragma once

#include "database/interfaces/Qos.h"

namespace Brix::Database::Database
{

/// The only way by which the connection pool reports to the database module.
class IDatabaseModuleBridge
{
public:
    virtual ~IDatabaseModuleBridge() = default;

    /// Once per QoS period, from the pool's maintenance thread.
    virtual void ReportQos(Brix::Database::Common::QosStatistics statistics) = 0;
    /// On each change of reachability, with the pool's lock held: must not
    /// call back into the pool.
    virtual void ReportDatabaseStatus(bool isDbRunning) = 0;
    /// Cuts the path to the module for good.
    virtual void InvalidateModule() = 0;
};

}  // namespace Brix::Database::Database
