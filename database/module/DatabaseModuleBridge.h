#pragma once

#include <mutex>

#include "database/pool/DatabaseModuleBridge.h"

namespace Brix::Database::Database
{

/// What the bridge delivers to: the database module's two report operations.
class IDatabaseModuleReports
{
public:
    virtual ~IDatabaseModuleReports() = default;

    virtual void SendQosReport(const Brix::Database::Common::QosStatistics& statistics) = 0;
    virtual void SendDatabaseStatusUpdate(bool isDbRunning) = 0;
};

/// The pool's path to the database module. One report at a time; a report
/// that cannot get through within 15 seconds, or comes after the module cut
/// the path, is dropped. May outlive the module.
class CDatabaseModuleBridge : public IDatabaseModuleBridge
{
public:
    explicit CDatabaseModuleBridge(IDatabaseModuleReports* module) : m_module(module) {}

    void ReportQos(Brix::Database::Common::QosStatistics statistics) override;
    void ReportDatabaseStatus(bool isDbRunning) override;
    /// Waits for a report being delivered, then no report reaches the module.
    void InvalidateModule() override;

    static constexpr int kLockWaitSeconds = 15;

private:
    template <class Call>
    void Deliver(Call call);

    IDatabaseModuleReports* m_module;
    bool m_valid = true;
    std::timed_mutex m_mutex;
};

}  // namespace Brix::Database::Database
