#pragma once
// The static and dynamic groups modules in a kernel of their own, for their
// tests and benchmarks: the security module's test kernel with its real
// database module on a scratch database, server configuration, scheduler and
// asking module, and the two groups modules on top of it.
#include <memory>
#include <string>
#include <vector>

#include "kernel/module/security/UserContext.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Common::Message::Logs
{
class CEventLogReceived;
}

namespace Brix::Common::Database
{
class IStaticGroupsManagementMapper;
}

namespace Brix::Groupeval::Server
{
class CGroupevalModule;
}

namespace Brix::StaticGroups::Server
{
class CServerStaticGroupsModule;
}

namespace Brix::Testing
{

/// The seed adds to the security kernel's: the static groups "Sub"
/// (kSubGroup) and "Lost and found" (kLostAndFoundGroup) below the root; the reader (kReader) reads
/// everything but the audit log and may change nothing; two computers (kComputer1, kComputer2) in the root
/// group.
class CGroupsKernel
{
public:
    static constexpr const char* kAdministrator = CSecurityKernel::kAdministrator;
    static constexpr const char* kRootGroup = CSecurityKernel::kRootGroup;
    static constexpr const char* kSubGroup = "00000000-0000-0000-0a0c-000000000001";
    /// Where computers go whose group is not known.
    static constexpr const char* kLostAndFoundGroup = "00000000-0000-0000-7001-000000000002";
    static constexpr const char* kReader = "00000000-0000-0000-7002-000000000003";
    static constexpr const char* kComputer1 = "00000000-0000-0000-0a0b-000000000101";
    static constexpr const char* kComputer2 = "00000000-0000-0000-0a0b-000000000102";
    /// The install configuration's product instance identifier.
    static const std::string& ProductInstanceId();

    CGroupsKernel();
    ~CGroupsKernel();

    /// Starts the security kernel (without its module), then the dynamic
    /// and the static groups module.
    void Start();

    template <class Response>
    std::shared_ptr<const Response> Ask(const std::shared_ptr<Brix::Common::Module::CRequest>& request,
                                        const std::string& user = kAdministrator,
                                        unsigned timeoutSeconds = 60)
    {
        return kernel.Ask<Response>(request, Context(user), timeoutSeconds);
    }
    /// As Ask, for a response of any class.
    std::shared_ptr<Brix::Common::Module::CResponse> AskAny(
        const std::shared_ptr<Brix::Common::Module::CRequest>& request,
        const std::string& user = kAdministrator, unsigned timeoutSeconds = 60);
    void Post(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message,
              const std::string& user = kAdministrator);
    /// The user's context, made once per user.
    Brix::Common::Security::CUserContextPtr Context(const std::string& user);

    /// The audit entries received so far, in order.
    std::vector<std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived>> AuditEntries();
    /// After Start: the database module's store of the static groups.
    std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> StaticGroupsStore();

    CSecurityKernel kernel;
    std::shared_ptr<Brix::Groupeval::Server::CGroupevalModule> dynamicGroups;
    std::shared_ptr<Brix::StaticGroups::Server::CServerStaticGroupsModule> staticGroups;

private:
    std::vector<std::pair<std::string, Brix::Common::Security::CUserContextPtr>> m_contexts;
};

/// One audit entry as "<domain> <action> <result> [<target>]", the labels in
/// hexadecimal.
std::string AuditText(const Brix::Common::Message::Logs::CEventLogReceived& entry);

}  // namespace Brix::Testing
