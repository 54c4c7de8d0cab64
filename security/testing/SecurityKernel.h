#pragma once
// The security module in a kernel of its own, for the module's tests and
// benchmarks.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/hierarchy/testing/AccessSeed.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Common::Kernel
{
class IDatabaseResource;
}

namespace Brix::Common::Library::Service
{
class CResourceCollection;
}

namespace Brix::Kernel::Common
{
class CBus;
}

namespace Brix::Kernel
{
class CServerConfigurationResourceImpl;
}

namespace Brix::Database::Database
{
class CDatabaseModule;
}

namespace Brix::Scheduler
{
class CSchedulerModule;
}

namespace Brix::Security::Server
{
class CServerSecurityModule;
}

namespace Brix::Testing
{

class CScratchDatabase;

/// Sends the tests' requests and keeps every message of the watched types
/// that reaches it (audit entries, user-context notices, status logs, ...).
class CSecurityAskingModule : public Brix::Common::Module::CCommonModule
{
public:
    CSecurityAskingModule(std::vector<Brix::Common::Kernel::MessageType> responses,
                          std::vector<Brix::Common::Kernel::MessageType> watched);
    ~CSecurityAskingModule() override;
    std::string GetName() const override { return "CSecurityAskingModule"; }

    /// The watched messages received so far, of `type`, in order.
    std::vector<std::shared_ptr<Brix::Common::Kernel::IMessage>> Received(
        Brix::Common::Kernel::MessageType type);
    /// Forgets what was received.
    void ClearReceived();

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

private:
    class CInbox;
    std::vector<Brix::Common::Kernel::MessageType> m_responses;
    std::vector<Brix::Common::Kernel::MessageType> m_watched;
    std::shared_ptr<CInbox> m_inbox;
};

/// The security module on a scratch database that holds what a new
/// installation creates, with the real database module, the server
/// configuration over it, the configuration engine (its stand-in module
/// behind the real resource), the scheduler and an asking module, as the
/// server assembles them.
///
/// Before `Start` the test may add rows to `seed`: it holds the root static
/// group "All" (kRootGroup) and the built-in administrator (kAdministrator)
/// in the group "Administrators" with a permission set that applies in the
/// root group and grants read, use and write on every access type; the
/// three are placed in the root group. Seeded users get their object
/// identifier (their id) and a change-log row.
class CSecurityKernel
{
public:
    static constexpr const char* kAdministrator = "00000000-0000-0000-7002-000000000002";
    static constexpr const char* kRootGroup = "00000000-0000-0000-7001-000000000001";

    /// The access type of that number ("00000000-0000-0000-7004-" and the
    /// number in 12 digits).
    static std::string AccessType(int number);

    /// `installRoot` (ending in "/") holds the install configuration's
    /// directories; `productType` is the installation's product type.
    explicit CSecurityKernel(const std::string& installRoot = "/tmp/", std::int32_t productType = 3);
    ~CSecurityKernel();
    CSecurityKernel(const CSecurityKernel&) = delete;
    CSecurityKernel& operator=(const CSecurityKernel&) = delete;

    /// Writes the seed, then initialises and starts the database module, the
    /// scheduler, the security module and the asking module, in this order.
    /// A failing step throws.
    void Start();
    /// Prepares the stop of the security module and stops it (forced).
    void StopSecurityModule();

    /// The context of a console user as the security store makes it.
    Brix::Common::Security::CUserContextPtr ContextOf(const std::string& userUuid);
    /// Sends `request` as `user` (the thread's context for the call) and
    /// waits for the answer, whose class must be `Response`. An error reply
    /// throws the responder's exception with its class.
    template <class Response>
    std::shared_ptr<Response> Ask(const std::shared_ptr<Brix::Common::Module::CRequest>& request,
                                  const Brix::Common::Security::CUserContextPtr& user,
                                  unsigned timeoutSeconds = 30)
    {
        CCurrentUser acting(user);
        return asker->SendRequestAs<Response>(request, timeoutSeconds);
    }
    /// Posts a plain message as `user`.
    void Post(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message,
              const Brix::Common::Security::CUserContextPtr& user);

    /// The scratch database's connection string.
    const std::string& ConnectionString() const;
    std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> DatabaseResource() const;

    CAccessSeed seed;
    /// Whether Start makes and starts the security module (else the test
    /// does, with `collection`).
    bool startModule = true;
    /// Response types the asking module waits for; the module's answers by
    /// default, more may be added before Start.
    std::vector<Brix::Common::Kernel::MessageType> responses;
    /// Message types the asking module keeps: audit entries (event logs),
    /// user-context notices and status logs by default.
    std::vector<Brix::Common::Kernel::MessageType> watched;

    std::shared_ptr<Brix::Common::Library::Service::CResourceCollection> collection;
    std::shared_ptr<Brix::Kernel::Common::CBus> bus;
    std::shared_ptr<Brix::Kernel::CServerConfigurationResourceImpl> serverConfiguration;
    std::shared_ptr<Brix::Database::Database::CDatabaseModule> database;
    std::shared_ptr<Brix::Scheduler::CSchedulerModule> scheduler;
    std::shared_ptr<Brix::Security::Server::CServerSecurityModule> module;
    std::shared_ptr<CSecurityAskingModule> asker;

private:
    // Makes a context the calling thread's for its own lifetime.
    class CCurrentUser
    {
    public:
        explicit CCurrentUser(const Brix::Common::Security::CUserContextPtr& user)
            : m_previous(Brix::Common::Security::CUserContext::GetCurrent())
        {
            Brix::Common::Security::CUserContext::SetCurrent(user);
        }
        ~CCurrentUser() { Brix::Common::Security::CUserContext::SetCurrent(m_previous); }
        CCurrentUser(const CCurrentUser&) = delete;
        CCurrentUser& operator=(const CCurrentUser&) = delete;

    private:
        Brix::Common::Security::CUserContextPtr m_previous;
    };

    void WriteSeed();

    std::unique_ptr<CScratchDatabase> m_database;
};

/// Adds the reading console user `reader` (id 12) in the group "Readers"
/// (22), which the permission set "Reader" (32) is assigned to; the three
/// are placed in the root group. The set's only row, on the root group,
/// grants nothing: the caller adds what the reader may read.
void AddReaderSeed(CAccessSeed& seed, const std::string& reader);
/// Adds `computers` to the root group, with ids from 101 and named "pc" and
/// their id.
void AddRootComputersSeed(CAccessSeed& seed, const std::vector<std::string>& computers);

}  // namespace Brix::Testing
