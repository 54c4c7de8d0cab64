#include "security/DomainUsersManager.h"

#include <stdexcept>

#include "kernel/module/InterModuleException.h"
#include "messages/catalogue/Security.h"
#include "modules/platform/directory/ToolProcess.h"

namespace Brix::Security::Server::Platform
{

namespace
{

using Brix::Common::Library::FindToolOnPath;
using Brix::Common::Library::RunTool;
using Brix::Common::Library::SplitToolLines;
using Brix::Common::Library::ToolRequest;
using Brix::Common::Library::ToolResult;

// The localized text of a failed security group listing.
constexpr std::uint64_t kListingFailedTextId = 0x100000108;

// A wbinfo run with no standard input and an empty environment: the tool
// needs nothing of the server's.
ToolResult RunWbinfo(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout)
{
    ToolRequest request;
    request.path = FindToolOnPath("wbinfo");
    request.arguments = arguments;
    request.environment = std::vector<std::string>{};
    request.timeout = timeout;
    return RunTool(request);
}

// Throws the failure of a run as "<operation>: ..." (a run killed at its
// time-out ended through a signal).
void ThrowOnFailure(const ToolResult& result, const std::string& operation)
{
    if (result.EndedBySignal())
    {
        throw std::runtime_error(operation + ": Executing 'wbinfo' failed");
    }
    if (result.ExitCode() != 0)
    {
        std::string text =
            operation + ": 'wbinfo' failed with " + std::to_string(result.ExitCode()) + ", stderr:\n";
        for (const auto& line : SplitToolLines(result.error))
        {
            text += line + "\n";
        }
        throw std::runtime_error(text);
    }
}

}  // namespace

CDomainUsersManager::CDomainUsersManager(
    std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin> domainLogin)
    : m_domainLogin(std::move(domainLogin))
{
}

CDomainUsersManager::~CDomainUsersManager() = default;

void CDomainUsersManager::AuthenticateDomainUser(const std::string& userName, const std::string& password,
                                                 std::string& identity, std::vector<std::string>& groups)
{
    std::string message;
    if (!m_domainLogin->Login(userName, password, identity, groups, message))
    {
        throw std::runtime_error(message);
    }
    m_parameterText = message;
}

namespace Unix
{

CUnixDomainUsersManager::CUnixDomainUsersManager()
    : CUnixDomainUsersManager(std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin>(
                                  Brix::Common::Library::DomainLogin::CDomainLogin::Create()),
                              Brix::Common::Library::kDefaultToolTimeout)
{
}

CUnixDomainUsersManager::CUnixDomainUsersManager(
    std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin> domainLogin,
    std::chrono::milliseconds toolTimeout)
    : CDomainUsersManager(std::move(domainLogin)), m_toolTimeout(toolTimeout)
{
}

void CUnixDomainUsersManager::ListSecurityGroups(
    std::vector<std::shared_ptr<Brix::Common::Message::Security::CSecurityGroup>>& groups)
{
    groups.clear();
    try
    {
        // The listing is read whole before its names are converted: each
        // conversion is a run of its own with its own time-out.
        const auto listing = RunWbinfo({"wbinfo", "--domain-groups"}, m_toolTimeout);
        for (const auto& name : SplitToolLines(listing.output))
        {
            try
            {
                auto group = std::make_shared<Brix::Common::Message::Security::CSecurityGroup>();
                group->SetName(name);
                group->SetSid(ConvertNameToSid(name));
                group->SetReadOnly();
                groups.push_back(std::move(group));
            }
            catch (const std::exception&)
            {
                // A group without a SID cannot be mapped: it is left out.
            }
        }
        ThrowOnFailure(listing, "ListSecurityGroups");
    }
    catch (const std::exception& e)
    {
        throw Brix::Common::Module::CLocalizedException(e.what(), kListingFailedTextId);
    }
}

std::string CUnixDomainUsersManager::ConvertNameToSid(const std::string& name)
{
    const auto result = RunWbinfo({"wbinfo", "--name-to-sid", name}, m_toolTimeout);
    const auto lines = SplitToolLines(result.output);
    ThrowOnFailure(result, "ConvertNameToSid");
    return lines.empty() ? std::string() : lines.front().substr(0, lines.front().find(' '));
}

}  // namespace Unix

std::unique_ptr<CDomainUsersManager> CreateDomainUsersManager()
{
    return std::make_unique<Unix::CUnixDomainUsersManager>();
}

}  // namespace Brix::Security::Server::Platform
