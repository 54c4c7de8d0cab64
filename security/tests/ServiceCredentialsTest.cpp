// The two-factor service's API credentials as the module fetches them: the
// stored ones, confirmed or replaced by the answer to the credentials
// request on the bus, in a test kernel on the test database.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "database/interfaces/DatabaseResource.h"
#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/MessageProcessor.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"

namespace
{
namespace Msg = Brix::Common::Message;
using Brix::Testing::CSecurityKernel;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// Answers the credentials request with a fixed credential and keeps the
// identifier it was asked with.
class CCredentialsResponder : public Brix::Common::Module::CCommonModule,
                              public Brix::Common::Module::IMessageProcessor
{
public:
    CCredentialsResponder(std::string id, std::string credentials)
        : m_id(std::move(id)), m_credentials(std::move(credentials))
    {
    }
    // Stops the module while its members still exist. The fixture's destructor may have stopped it
    // already, so this can be the second call.
    ~CCredentialsResponder() override { Stop(true); }
    std::string GetName() const override { return "CCredentialsResponder"; }

    void ProcessMessage(const MessagePtr& message) override
    {
        const auto request =
            std::dynamic_pointer_cast<Msg::Security::CGetZelkorApiCredentialsRequest>(message);
        // A message of another type leaves the cast pointer null and is dropped without an answer.
        if (!request)
            return;
        {
            // The inner block limits the lock to the list, so it is free again before the answer
            // is sent. Recording first means that whoever has received the answer also finds the
            // identifier in AskedWith.
            std::lock_guard lock(m_mutex);
            m_askedWith.push_back(std::as_const(*request).GetCredentialId());
        }
        auto response = std::make_shared<Msg::Security::CGetZelkorApiCredentialsResponse>();
        // The request's identifier is copied into the answer so that the two can be matched on the
        // bus.
        response->SetRequestId(request->GetRequestId());
        response->SetCredentialId(m_id);
        response->SetCredentials(m_credentials);
        SendMessage(response);
    }
    // Returns a copy made under the lock, so the caller can compare it while further requests
    // arrive.
    std::vector<std::string> AskedWith()
    {
        std::lock_guard lock(m_mutex);
        return m_askedWith;
    }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        // Non-owning pointer: the fixture's shared_ptr owns this object, and the empty deleter
        // prevents a second deletion.
        SubscribeWithProcessor({Msg::Security::CGetZelkorApiCredentialsRequest::GetClassType()},
                               std::shared_ptr<IMessageProcessor>(this, [](auto*) {}));
    }

private:
    std::string m_id;
    std::string m_credentials;
    std::mutex m_mutex;
    std::vector<std::string> m_askedWith;
};

class ServiceCredentialsTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object exists, so the table is in place before any kernel is
    // made or any credential is stored.
    static void SetUpTestSuite() { Brix::Testing::InstallProjectScrambleKeyTable(); }

    // The responder subscribes before the kernel starts, so no request can go unheard. The stored
    // credential comes last because the mapper is reached through the running kernel. Each test
    // thus begins with "account-1" in the database and chooses only what the responder answers.
    void Start(const std::string& id, const std::string& credentials)
    {
        responder = std::make_shared<CCredentialsResponder>(id, credentials);
        responder->Initialize(kernel.collection);
        responder->Start();
        kernel.Start();
        Mapper().StoreTwoFactorCredentials("account-1", "stored-key", "stored-secret");
    }
    // Stops the responder before any member is destroyed; the pointer is null if a test ended
    // before Start made one.
    ~ServiceCredentialsTest() override
    {
        if (responder)
            responder->Stop(true);
    }

    Brix::Common::Database::ISecurityManagementMapper& Mapper()
    {
        return dynamic_cast<Brix::Common::Database::ISecurityManagementMapper&>(
            *kernel.DatabaseResource()->GetMapper(
                Brix::Common::Database::ISecurityManagementMapper::kMapperType));
    }

    struct Stored
    {
        std::string id, key, secret;
    };
    // Reads the database again on each call, so a test can tell what was stored from what the
    // module merely returned.
    Stored ReadStored()
    {
        Stored stored;
        Mapper().ReadTwoFactorCredentials(stored.id, stored.key, stored.secret);
        return stored;
    }

    CSecurityKernel kernel;
    std::shared_ptr<CCredentialsResponder> responder;
};
}  // namespace

TEST_F(ServiceCredentialsTest, TheStoredCredentialsStandWhenTheAnswerNamesTheSameOne)
{
    // The answer carries the stored identifier but a different key and secret. Getting the stored
    // pair back shows that the identifier alone decides whether credentials are replaced.
    Start("account-1", "other-key;other-secret");
    std::string key, secret;
    kernel.module->GetTwoFactorCredentials(key, secret);
    EXPECT_EQ(key, "stored-key");
    EXPECT_EQ(secret, "stored-secret");
    // Exactly one request was made, and it named the stored credential.
    EXPECT_EQ(responder->AskedWith(), std::vector<std::string>{"account-1"});
    EXPECT_EQ(ReadStored().key, "stored-key");
}

TEST_F(ServiceCredentialsTest, ANewCredentialIsTakenAndStored)
{
    // The identifier differs from the stored "account-1", so this time the answer's pair has to
    // win.
    Start("account-2", "new-key;new-secret");
    std::string key, secret;
    kernel.module->GetTwoFactorCredentials(key, secret);
    EXPECT_EQ(key, "new-key");
    EXPECT_EQ(secret, "new-secret");
    // The identifier is checked along with the pair: if it stayed "account-1", the next fetch
    // would again treat the answer as new.
    const Stored stored = ReadStored();
    EXPECT_EQ(stored.id, "account-2");
    EXPECT_EQ(stored.key, "new-key");
    EXPECT_EQ(stored.secret, "new-secret");
}

TEST_F(ServiceCredentialsTest, ACredentialTextOfAnotherFormStoresNothing)
{
    // The space after the semicolon counts as a second separator, which makes the text invalid
    // even though a key and a secret could be picked out by eye.
    Start("account-2", "new-key; new-secret");
    std::string key, secret;
    try
    {
        kernel.module->GetTwoFactorCredentials(key, secret);
        // Reached only if nothing was thrown; it ends the test as failed.
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(),
                     "GetTwoFactorCredentials: Retrieved credentials are not in supported format: new-key; "
                     "new-secret");
    }
    // The identifier and the secret are both still the old ones, so the text is refused before
    // anything is written and no mixed record can arise.
    EXPECT_EQ(ReadStored().id, "account-1");
    EXPECT_EQ(ReadStored().secret, "stored-secret");
}
