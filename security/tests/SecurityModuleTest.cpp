/*
 * Runs the whole security module in a test kernel and watches it from outside: which messages it
 * subscribes to, what it does at start, on a configuration change, on a rebuild of the access
 * lists and on its way to a stop. Most tests name the message types to watch or clear the received
 * ones, trigger something, then poll the kernel's asker until the module's message arrives. The
 * last test uses a second database session to hold up the main thread and shows that a
 * verification does not wait for it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <string>
#include <utility>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/odbc/OtlConnect.h"
#include "database/security/SecurityManagementMapper.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/module/MessageSendRecieveTimeoutException.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Configuration.h"
#include "messages/catalogue/Security.h"
#include "pki/usermanager/CertificatedUserManager.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Kernel::MessageType;
using Brix::Common::Kernel::ResourceType;
using Brix::Security::Server::CServerSecurityModule;
using namespace std::chrono_literals;

// The bus is asked with an instance of the message, so Message must be constructible without
// arguments. Nothing is sent.
template <class Message>
bool Subscribed(CSecurityKernel& kernel)
{
    return kernel.bus->IsSubscribed(std::make_shared<Message>());
}

// The module answers what its built handlers answer and nothing else: the
// other rows of its table find no subscriber on the bus.
TEST(SecurityModuleTest, SubscribesTheBuiltRowsAndItsResponses)
{
    CLogCapture log;
    CSecurityKernel kernel;
    kernel.Start();
    EXPECT_EQ(kernel.module->GetName(), "CServerSecurityModule");
    // The manager of domain users must exist as soon as the module has started.
    EXPECT_TRUE(kernel.module->GetDomainUsersManager());

    namespace S = Msg::Security;
    // One or more messages stand for each group of handlers, so a group that was not registered
    // shows up as a missing subscriber.
    EXPECT_TRUE(Subscribed<S::CVerifyUserRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CVerifyHttpsCertificateRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CCreateCertificationAuthorityRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CGetCertificateIssuerRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CGetUserStateRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CCheckPeerCertificateExpiration>(kernel));
    EXPECT_TRUE(Subscribed<S::CExportServerAssistedCertificate>(kernel));
    EXPECT_TRUE(Subscribed<Msg::Configuration::CConfigurationChangedMessage>(kernel));
    // Log-in and login tokens
    EXPECT_TRUE(Subscribed<S::CAuthenticateUserRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CAuthGrpcRefreshRequest>(kernel));
    // Two-factor settings of users and groups
    EXPECT_TRUE(Subscribed<S::CModifyTwoFactorAuthenticationRequest>(kernel));
    // Security groups, native users, permission sets
    EXPECT_TRUE(Subscribed<S::CListSecurityGroupsRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CCreateNativeUserRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CGrantCompetencesToUserRequest>(kernel));
    EXPECT_TRUE(Subscribed<S::CModifyObjectPlacementRequest>(kernel));

    // The store's download settings name the installation once started.
    const auto download = kernel.module->GetCertificateStore()->GetDownloadSettings();
    const auto& installation = kernel.module->GetInstallConfiguration();
    // Nothing is put between the directory and the host name, so the program data directory has to
    // end in a separator already.
    EXPECT_EQ(download.RevocationCacheDirectory,
              installation->GetProgramDataDirectory() + CServerSecurityModule::kRevocationEndpointHost + "/");
    EXPECT_EQ(download.ProductType, "3");
    EXPECT_EQ(download.ProductVersion, installation->GetProductVersion());
    kernel.StopSecurityModule();
}

// A resource the module needs that is there under its number but of another
// kind fails the initialisation with the collection's text, and the module
// stays off the bus.
TEST(SecurityModuleTest, ConfigurationEngineOfAnotherKindFailsTheInitialisation)
{
    // Claims the type number of the configuration engine without implementing its interface. A
    // lookup by number finds it and the cast that follows fails.
    class CNotAnEngine : public Brix::Common::Kernel::IResource
    {
    public:
        ResourceType GetResourceType() const override { return ResourceType::ConfigEngine; }
    };
    CLogCapture log;
    CSecurityKernel kernel;
    // The kernel must come up with its bus and collection but without its own security module,
    // whose subscriptions would spoil the check below.
    kernel.startModule = false;
    kernel.Start();
    kernel.collection->AddResource(std::make_shared<CNotAnEngine>(), true);

    auto module = std::make_shared<CServerSecurityModule>();
    // The matcher calls the lambda itself and compares both the exception type and the full text.
    // The 8 in the text is the number of ResourceType::ConfigEngine.
    EXPECT_THAT([&] { module->Initialize(kernel.collection); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "Bad cast in CResourceCollection to Resource of ResourceType: 8"));
    // The test for one subscription is enough to show that the failure came before the module went
    // on the bus.
    EXPECT_FALSE(Subscribed<Msg::Security::CGetUserStateRequest>(kernel));
    // Stop has to cope with a module whose initialisation was broken off.
    module->Stop(true);
}

// A configuration change applies the server's proxy to the certificate
// store and queues the peer certificate check with 90 days.
TEST(SecurityModuleTest, ConfigurationChangeAppliesTheProxyAndQueuesTheExpiryCheck)
{
    using Proxy = std::optional<Brix::Common::Library::CertificateUserManager::OnlineProxySettings>;
    // The proxy settings of one round and the state of the store after it, written as "host:port
    // fallback user/password" or, without the fallback, "host:port direct user/password".
    struct Case
    {
        const char* name;
        bool enabled;
        std::string host;
        std::string user;
        std::string password;
        // What the store holds afterwards: host, port, fallback, user and
        // password; "-" for no proxy.
        std::string expected;
    };
    // The rows run in this order on one kernel and build on each other. The second and third give
    // no complete credentials and so still show alice/secret from the first. The fourth clears
    // everything, which is why the fifth ends with no proxy at all. In the last, credentials alone
    // create an entry with an empty host, port 0 and no fallback, although the settings say 8080
    // with fallback.
    const Case cases[] = {
        {"enabled with host and credentials", true, "proxy.test", "alice", "secret",
         "proxy.test:8080 fallback alice/secret"},
        {"a host of invalid UTF-8 is filtered", true, "pr\xC3(oxy.test", "", "",
         "pr"
         "oxy.test:8080 fallback alice/secret"},
        {"user without password keeps the earlier credentials", true, "other.test", "bob", "",
         "other.test:8080 fallback alice/secret"},
        {"disabled drops proxy and credentials", false, "proxy.test", "alice", "secret", "-"},
        {"enabled without host or credentials", true, "", "", "", "-"},
        {"credentials without host", true, "", "carol", "pw", ":0 direct carol/pw"},
    };
    CLogCapture log;
    CSecurityKernel kernel;
    // The type is added before the start so that the asker can record this message, which the
    // module addresses to itself.
    kernel.watched.push_back(Msg::Security::CCheckPeerCertificateExpiration::GetClassType());
    kernel.Start();
    const auto administrator = kernel.ContextOf(CSecurityKernel::kAdministrator);
    // A copy of the settings, changed in every round and saved back. Each round sets every proxy
    // field, so rows share state only through the store.
    auto settings = kernel.serverConfiguration->GetServerSettings();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& proxy = *settings.mutable_connectivity()->mutable_proxy();
        proxy.set_enabled(c.enabled);
        proxy.set_host(c.host);
        proxy.set_port(8080);
        proxy.set_use_direct_connection_fallback(true);
        proxy.mutable_credentials()->set_username(c.user);
        // The settings hold passwords scrambled. An empty one is stored as empty, so that it still
        // counts as missing.
        proxy.mutable_credentials()->set_password(
            c.password.empty() ? "" : Brix::Common::Library::XorScrambleString(c.password, false));
        ASSERT_TRUE(kernel.serverConfiguration->SaveServerSettings(settings));
        // Drops the check of the previous round, which would otherwise end the wait below at once.
        kernel.asker->ClearReceived();

        kernel.Post(std::make_shared<Msg::Configuration::CConfigurationChangedMessage>(), administrator);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return !kernel.asker->Received(Msg::Security::CCheckPeerCertificateExpiration::GetClassType())
                            .empty();
            },
            10s));
        const auto checks =
            kernel.asker->Received(Msg::Security::CCheckPeerCertificateExpiration::GetClassType());
        // The message carries the number of days before expiry to look at, and this handler must
        // ask for 90.
        EXPECT_EQ(std::dynamic_pointer_cast<Msg::Security::CCheckPeerCertificateExpiration>(checks.at(0))
                      ->GetDays(),
                  90);

        // The store is read only after the check has arrived. This relies on the module applying
        // the proxy before it queues the check.
        const Proxy stored = kernel.module->GetCertificateStore()->GetProxySettings();
        std::string text = "-";
        if (stored)
        {
            text = stored->Host + ":" + std::to_string(stored->Port) +
                   (stored->DirectFallback ? " fallback" : " direct");
            // Credentials are optional on their own, so a proxy without them would give a text
            // that ends after "fallback" or "direct".
            if (stored->Credentials)
            {
                text += " " + stored->Credentials->User + "/" + stored->Credentials->Password;
            }
        }
        EXPECT_EQ(text, c.expected);
    }
}

// Set at start, even to an empty text, the export variable is logged and
// posts the export message with its value; unset, nothing is posted.
TEST(SecurityModuleTest, ExportVariableAtStartPostsTheExportMessage)
{
    CLogCapture log;
    // The round with the variable set comes first. One log serves both rounds, so the second must
    // add nothing to the count of 1.
    for (const bool set : {true, false})
    {
        SCOPED_TRACE(set);
        if (set)
        {
            ::setenv("QUOR_EXPORT_SA_AGENT_CERT", "", 1);
        }
        // The variable is read during the start, so it is set before the kernel exists and removed
        // right after Start. A new kernel in each round keeps the messages of the first out of the
        // second.
        CSecurityKernel kernel;
        kernel.watched.push_back(Msg::Security::CExportServerAssistedCertificate::GetClassType());
        kernel.Start();
        ::unsetenv("QUOR_EXPORT_SA_AGENT_CERT");
        const auto type = Msg::Security::CExportServerAssistedCertificate::GetClassType();
        if (set)
        {
            ASSERT_TRUE(WaitUntil([&] { return !kernel.asker->Received(type).empty(); }, 10s));
            const auto message = std::dynamic_pointer_cast<Msg::Security::CExportServerAssistedCertificate>(
                kernel.asker->Received(type).at(0));
            // The empty value is passed on as the path and is not mistaken for an unset variable.
            EXPECT_EQ(message->GetPath(), "");
        }
        else
        {
            // The start posts it before it returns: nothing can still be on its way.
            EXPECT_TRUE(kernel.asker->Received(type).empty());
        }
        // Counted over both rounds: only the first logs it.
        EXPECT_EQ(
            log.Count(
                "QUOR_EXPORT_SA_AGENT_CERT environment variable is set, server-assisted certificate will "
                "be exported."),
            1);
    }
}

// Every rebuild of the access lists tells the other modules, until the
// module prepares to stop.
TEST(SecurityModuleTest, AccessListRebuildsPostTheUserContextNoticeUntilTheStop)
{
    CLogCapture log;
    CSecurityKernel kernel;
    kernel.Start();
    const auto type = Msg::Security::CUserContextsChangeResponse::GetClassType();
    kernel.asker->ClearReceived();
    // The change is made on the mapper itself and not by a request on the bus, which is why the
    // notice further down has the request id 0.
    auto mapper = kernel.module->GetSecurityMapper();
    Brix::Common::DataDefinition::StaticObject::StaticObjectData data;
    data.set_name("Readers");
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification created;
    // A new competence changes who may do what, so the mapper rebuilds the access lists. The
    // created identification is not used afterwards.
    mapper->CreateCompetence(nullptr, CSecurityKernel::kAdministrator, data, {}, created);

    ASSERT_TRUE(WaitUntil([&] { return !kernel.asker->Received(type).empty(); }, 10s));
    const auto notices = kernel.asker->Received(type);
    // One change must give exactly one notice, with an empty list of users.
    ASSERT_EQ(notices.size(), 1u);
    const auto notice = std::dynamic_pointer_cast<Msg::Security::CUserContextsChangeResponse>(notices[0]);
    EXPECT_EQ(notice->GetRequestId(), 0u);
    EXPECT_TRUE(std::as_const(*notice).GetUserUuids().empty());
    EXPECT_EQ(log.Count("Objects ACL was rebuilt"), 1);

    // From here on the mapper can still be called, but its changes must neither log a rebuild nor
    // post a notice.
    kernel.module->PrepareStop();
    data.set_name("Writers");
    mapper->CreateCompetence(nullptr, CSecurityKernel::kAdministrator, data, {}, created);
    // Both counts are totals since the last clearing or the start, so staying at 1 means that the
    // second competence added nothing.
    EXPECT_EQ(log.Count("Objects ACL was rebuilt"), 1);
    EXPECT_EQ(kernel.asker->Received(type).size(), 1u);
}

// The two verifications have a thread of their own: one is answered while
// the main thread waits in the database for a row another session holds.
TEST(SecurityModuleTest, VerificationIsAnsweredWhileTheMainThreadWaits)
{
    CLogCapture log;
    CSecurityKernel kernel;
    kernel.Start();
    const auto administrator = kernel.ContextOf(CSecurityKernel::kAdministrator);

    otl_connect holder;
    // The 0 turns automatic commit off, so the transaction stays open and keeps its lock until the
    // rollback below.
    holder.rlogon(kernel.ConnectionString().c_str(), 0);
    holder.direct_exec("SET SESSION innodb_lock_wait_timeout = 30");
    // FOR UPDATE locks the administrator's row. The request below changes the state of the same
    // user and has to wait for that row.
    holder.direct_exec(("SELECT user_login FROM tbl_security_users WHERE user_uuid = " +
                        UuidLiteral(std::string(CSecurityKernel::kAdministrator)) + " FOR UPDATE")
                           .c_str());

    // The request blocks its caller, so it runs in a thread of its own. Its timeout of 60 is well
    // above the time the test needs, so it should still be waiting when the lock is released.
    auto blocked =
        std::async(std::launch::async,
                   [&]
                   {
                       auto request = std::make_shared<Msg::Security::CSetUserStateRequest>();
                       request->GetIdentification().mutable_uuid()->set_uuid(CSecurityKernel::kAdministrator);
                       request->GetUserState().set_locale("cs-CZ");
                       kernel.Ask<Msg::Security::CSetUserStateResponse>(request, administrator, 60);
                   });
    // The log line shows that the main thread has taken up the request. Without this wait the
    // verification could be answered before the main thread was held at all.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return log.Contains("Setting console user state for user with uuid " +
                                std::string(CSecurityKernel::kAdministrator));
        },
        10s));
    // The log line alone does not prove the wait. Still having no answer 200 ms later shows that
    // the request is stuck on the row.
    EXPECT_EQ(blocked.wait_for(200ms), std::future_status::timeout) << "the main thread is not held";

    // Whatever the verification answers, it answers now.
    try
    {
        // The request is empty, so a refusal is as good as an answer. Only a timeout after 5
        // counts as a failure, as it would mean that the verification queued behind the blocked
        // request.
        kernel.Ask<Msg::Security::CVerifyHttpsCertificateResponse>(
            std::make_shared<Msg::Security::CVerifyHttpsCertificateRequest>(), administrator, 5);
    }
    catch (const Brix::Common::Module::CMessageSendRecieveTimeoutException& e)
    {
        ADD_FAILURE() << "the verification waited for the main thread: " << e.what();
    }
    catch (const std::exception&)
    {
    }
    // The first request must still be open now. Otherwise the verification might have been
    // answered only after the main thread was free again.
    EXPECT_EQ(blocked.wait_for(0ms), std::future_status::timeout);
    // Gives up the lock, and the blocked request can finish.
    holder.rollback();
    // get waits for the thread and rethrows what it threw, so a request that failed after the wait
    // is noticed here.
    EXPECT_NO_THROW(blocked.get());
    holder.logoff();
}

}  // namespace
}  // namespace Brix::Testing
