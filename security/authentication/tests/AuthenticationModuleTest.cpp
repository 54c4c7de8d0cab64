#include "security/authentication/AuthenticationModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "kernel/module/InterModuleException.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Authentication.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message::Authentication;
using Brix::Authentication::Server::CAuthenticationModule;

// The module with an asking module on a real bus.
class AuthenticationModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_shared<CAuthenticationModule>();
        asker = std::make_shared<CTestModule>("AuthenticationAsker");
        asker->responseTypes = {Msg::CRpcEnrollmentResponse().GetType()};
        module->Initialize(resources.collection);
        asker->Initialize(resources.collection);
        module->Start();
        asker->Start();
    }
    void TearDown() override
    {
        StopAndRelease(asker);
        StopAndRelease(module);
    }

    template <class Message>
    bool Subscribed()
    {
        return resources.bus->IsSubscribed(std::make_shared<Message>());
    }

    TestResources resources;
    std::shared_ptr<CAuthenticationModule> module;
    std::shared_ptr<CTestModule> asker;
};

// The built rows of the binding table reach the module; the requests of the
// services not built yet find no subscriber.
TEST_F(AuthenticationModuleTest, SubscribesTheBuiltRowsOnly)
{
    EXPECT_EQ(module->GetName(), "AuthenticationModule");
    EXPECT_TRUE(Subscribed<Msg::CRpcEnrollmentRequest>());
    EXPECT_TRUE(Subscribed<Msg::CRpcGenerateDeviceFingerprintSaltRequest>());
    EXPECT_TRUE(Subscribed<Msg::CSetComputerMasterSettingsRequest>());
    EXPECT_TRUE(Subscribed<Msg::CGetComputerMasterSettingsRequest>());
    EXPECT_TRUE(Subscribed<Msg::CStoreCloningAnswerRequest>());
    EXPECT_TRUE(Subscribed<Msg::CSetComputerHardwareDetectionReliabilityRequest>());
    EXPECT_TRUE(Subscribed<Msg::CResetAuthenticationRequest>());

    EXPECT_FALSE(Subscribed<Msg::CRpcInitiateAuthenticationRequest>());
    EXPECT_FALSE(Subscribed<Msg::CGetPublicKeyRequest>());
    EXPECT_FALSE(Subscribed<Msg::CProofIdentityRequest>());
    EXPECT_FALSE(Subscribed<Msg::CSynchronizeDevicesMessage>());
}

}  // namespace
}  // namespace Brix::Testing
