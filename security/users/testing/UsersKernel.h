#pragma once
// The users module in a kernel of its own, for the module's tests and
// benchmarks: the security module's test kernel with its real database
// module, server configuration and asking module, and the users module on
// top of it.
#include <memory>
#include <string>
#include <vector>

#include "messages/catalogue/Users.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Common::Message::Logs
{
class CEventLogReceived;
}

namespace Brix::Users::Server
{
class CUsersModule;
}

namespace Brix::Testing
{

/// The kernel's seed adds to the security kernel's: the administrator reads,
/// uses and writes the whole staff tree; the reader (kReader) reads the
/// staff tree and the computers and may change nothing; two computers
/// (kComputer1, kComputer2) in the root group "All".
class CUsersKernel
{
public:
    static constexpr const char* kStaffRoot = "00000000-0000-0000-7021-000000000000";
    static constexpr const char* kReader = "00000000-0000-0000-7002-000000000003";
    static constexpr const char* kComputer1 = "00000000-0000-0000-0a0b-000000000101";
    static constexpr const char* kComputer2 = "00000000-0000-0000-0a0b-000000000102";
    /// The install configuration's product instance identifier.
    static const std::string& ProductInstanceId();

    CUsersKernel();
    ~CUsersKernel();

    /// Starts the security kernel (without its module), then the users module.
    void Start();

    template <class Response>
    std::shared_ptr<const Response> Ask(const std::shared_ptr<Brix::Common::Module::CRequest>& request,
                                        const std::string& user, unsigned timeoutSeconds = 60)
    {
        return kernel.Ask<Response>(request, kernel.ContextOf(user), timeoutSeconds);
    }
    void Post(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message, const std::string& user);

    /// The audit entries and the server-task status records received so
    /// far, in order.
    std::vector<std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived>> AuditEntries();
    std::vector<std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived>> StatusRecords();

    CSecurityKernel kernel;
    std::shared_ptr<Brix::Users::Server::CUsersModule> module;
};

}  // namespace Brix::Testing

namespace Brix::Testing
{

/// A synchronisation task that reads `container` of an LDAP directory at
/// `server` with a simple bind: containers (organizational units) become
/// groups named by "ou" and described by "description", persons users named
/// by "cn", described by "title", with "uid" as their SID and
/// "telephoneNumber" as their phone number; stored below `target`.
std::shared_ptr<Brix::Common::Message::Users::CUserGroupThirdPartyResourceSynchronization>
LdapSynchronizationTask(const std::string& server, const std::string& container, const std::string& login,
                        const std::string& password, const std::string& target, std::int32_t collision,
                        std::int32_t userExtinction, std::int32_t groupExtinction);

}  // namespace Brix::Testing
