#include "security/DomainUsersManager.h"

#include <stdexcept>

#include "kernel/module/InterModuleException.h"
#include "messages/catalogue/Security.h"
#include "modules/platform/directory/ToolProcess.h"

namespace Brix::Security::Server::Platform
{

namespace
{

namespace Tools = Brix::Common::Library::Tools;

// The localized text of a failed security group listing.
constexpr std::uint64_t kListingFailedTextId = 0x100000108;

// A wbinfo run: no standard input, an empty environment (the tool needs
// nothing of the server's).
Tools::ToolResult RunWbinfo(const std::vector<std::string>& arguments)
{
    Tools::ToolRun run;
    run.path = Tools::FindTool("wbinfo");
    run.arguments = arguments;
    return Tools::RunTool(run);
}

// Throws the failure of a run as "<operation>: ..."; a run killed at its
// time-out ended through a signal.
void ThrowOnFailure(const Tools::ToolResult& result, const std::string& operation)
{
    if (result.signalled)
    {
        throw std::runtime_error(operation + ": Executing 'wbinfo' failed");
    }
    if (result.exitCode != 0)
    {
        std::string text =
            operation + ": 'wbinfo' failed with " + std::to_string(result.exitCode) + ", stderr:\n";
        for (const auto& line : result.error)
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
          Brix::Common::Library::DomainLogin::CDomainLogin::Create()))
{
}

CUnixDomainUsersManager::CUnixDomainUsersManager(
    std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin> domainLogin)
    : CDomainUsersManager(std::move(domainLogin))
{
}

void CUnixDomainUsersManager::ListSecurityGroups(
    std::vector<std::shared_ptr<Brix::Common::Message::Security::CSecurityGroup>>& groups)
{
    groups.clear();
    try
    {
        // The listing is read whole before its names are converted, so that
        // the listing's time-out never runs on while the conversions do.
        const auto listing = RunWbinfo({"wbinfo", "--domain-groups"});
        for (const auto& name : listing.output)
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
    const auto result = RunWbinfo({"wbinfo", "--name-to-sid", name});
    ThrowOnFailure(result, "ConvertNameToSid");
    return result.output.empty() ? std::string()
                                 : result.output.front().substr(0, result.output.front().find(' '));
}

}  // namespace Unix

std::unique_ptr<CDomainUsersManager> CreateDomainUsersManager()
{
    return std::make_unique<Unix::CUnixDomainUsersManager>();
}

}  // namespace Brix::Security::Server::Platform
