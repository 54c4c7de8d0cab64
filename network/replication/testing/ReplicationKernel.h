#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Logs/queuelogitem_proto.pb.h"
#include "DataDefinition/Replication/replicationlog_proto.pb.h"
#include "kernel/module/CommonModule.h"
#include "kernel/testing/TestResources.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
class CReplicationIdMapper;
class CReplicationStaticObjectsMapper;
class CReplicationVersionManagerMapper;
namespace LogMappers
{
class CLogMapper;
}
namespace ETLUtils
{
class CETLDisabledLogsFilter;
}
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

namespace Brix::Scheduler
{
class CSchedulerModule;
}

namespace Brix::Replication
{
class CReplicationModule;
}

namespace Brix::Testing
{

class CResponderModule;

/// Sends the tests' own requests (the console's agent-state refresh, agent
/// calls with a chosen arrival time) and receives their answers.
class CAskingModule : public Brix::Common::Module::CCommonModule
{
public:
    ~CAskingModule() override;
    std::string GetName() const override { return "CAskingModule"; }

    /// The status logs received from the bus so far.
    std::vector<std::shared_ptr<Brix::Common::Kernel::IMessage>> StatusLogs();

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

private:
    class CStatusLogInbox;
    std::shared_ptr<CStatusLogInbox> m_statusLogs;
};

/// The Replication module in a kernel of its own on an installed database:
/// the real mappers over the pool, the scheduler, an authentication responder
/// that answers session-token lookups from `tokens` ("revoked" and "expired"
/// are refused with their status, an unknown token names no computer), the
/// agents' enrolment and login (below) and an asking module.
///
/// Login: an EnrollEntity call enrols the device its credential names; a
/// GetSessionToken call whose authentication state is the UUID text of an
/// enrolled device gets a new token of its own, added to `tokens` for that
/// device; any other is refused with AUTHENICATION_FAILED.
class CReplicationKernel
{
public:
    explicit CReplicationKernel(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);
    ~CReplicationKernel();

    /// Makes the mappers and the module and starts it; a failing start throws.
    /// `prepareStaticObjects`, when set, gets the static objects mapper before
    /// the module starts (and rebuilds its cache), to register loaders.
    void Start(std::chrono::milliseconds persistInterval = std::chrono::milliseconds(20),
               std::int32_t workers = 4);
    /// Prepares the stop and stops the module.
    void StopModule();

    TestResources resources;
    std::map<std::string, std::string> tokens;
    std::mutex tokensMutex;
    std::atomic<std::int64_t> now{1'000'000};
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLDisabledLogsFilter>
        disabledLogs;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogMapper> logMapper;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationVersionManagerMapper> versions;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationIdMapper> ids;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>
        staticObjects;
    std::shared_ptr<Brix::Scheduler::CSchedulerModule> scheduler;
    std::shared_ptr<CAskingModule> asker;
    std::shared_ptr<CResponderModule> authentication;
    std::shared_ptr<CResponderModule> login;
    std::function<void(Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper&)>
        prepareStaticObjects;
    /// Replaces the module's pause between failed static-object attempts.
    std::function<void(std::chrono::milliseconds)> attemptPause;
    std::shared_ptr<Brix::Replication::CReplicationModule> module;

private:
    std::shared_ptr<Brix::Common::Kernel::IMessage> AnswerToken(
        const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);
    std::shared_ptr<Brix::Common::Kernel::IMessage> AnswerLogin(
        const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);

    std::set<std::string> m_enrolled;
    std::uint64_t m_issued = 0;

    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

/// A log of `type` as an agent publishes it; an event log of type 96 names
/// `source` as its computer.
Brix::Common::DataDefinition::Replication::ReplicationLog TestReplicationLog(std::int32_t type,
                                                                             std::int32_t severity,
                                                                             const std::string& source);

/// The rows of the intake queue's log topic, in order, parsed as log items.
std::vector<Brix::Common::DataDefinition::Logs::QueueLogItems> QueuedLogItems(
    const std::string& connectionString);

}  // namespace Brix::Testing
