#pragma once
// The agent authentication service on the shared enrolment database: the
// real storages and session token register, the ID token register that signs
// the tokens agents bring back, and a key responder on a real bus that
// answers the service's key request with the register's secret. The
// service's clock and the tokens' issue time are the fixture's to set.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/rpc_authentication.pb.h"
#include "Services/Authentication/session_token_entity_retrieval.pb.h"
#include "kernel/module/CommonModule.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "security/authentication/AuthenticationAgentService.h"
#include "security/authentication/IdTokenRegister.h"
#include "security/authentication/interfaces/IEnrollmentResponseCache.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{

/// Answers the key request with what `answer` returns (any response class).
class CKeyResponder : public Brix::Common::Module::CCommonModule
{
public:
    using Answer = std::function<std::shared_ptr<Brix::Common::Module::CResponse>()>;

    ~CKeyResponder() override { Stop(true); }
    std::string GetName() const override { return "CKeyResponder"; }

    Answer answer;
    int requests = 0;

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override;

private:
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_processor;
};

class AgentServiceTest : public EnrollmentDatabaseTest
{
public:
    using Service = Brix::Authentication::Server::CAuthenticationAgentService;

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// The time as a schema UTC time, in whole seconds.
    static Brix::Common::DataDefinition::Common::UTCTime Utc(std::chrono::system_clock::time_point time);
    /// A reception time just now, by the system clock.
    static Brix::Common::DataDefinition::Common::UTCTime Now();
    static Brix::Common::Services::Authentication::EntityIdentification Entity(
        Brix::Common::Services::Authentication::EntityType type, const std::string& uuid);

    /// The authentication request handed out to the entity.
    Brix::Common::Services::Authentication::AuthenticationRequest Initiate(
        const Brix::Common::Services::Authentication::EntityIdentification& entity);
    /// The success result that the identity verifier gives for `request`:
    /// an ID token signed with the register's secret for the claims.
    Brix::Common::Services::Authentication::AuthenticationResult SuccessFor(
        const Brix::Common::Services::Authentication::AuthenticationRequest& request,
        const Brix::Common::Services::Authentication::EntityClaims& claims);
    /// The same success result for other claims, signed again with the
    /// register's secret (the register signs device claims only).
    Brix::Common::Services::Authentication::AuthenticationResult ResignedFor(
        Brix::Common::Services::Authentication::AuthenticationResult result,
        const Brix::Common::Services::Authentication::EntityClaims& claims);
    static Brix::Common::Services::Authentication::EntityClaims DeviceClaims(const std::string& uuid);
    static Brix::Common::Services::Authentication::AuthenticationResult FailureFor(const std::string& state,
                                                                                   const std::string& text);
    Brix::Common::Services::Authentication::RPCGetSessionTokenResponse Exchange(
        const Brix::Common::Services::Authentication::AuthenticationResult& result);

    /// Enrols the seeded computer as a device with a fresh shared password,
    /// which it returns.
    std::string EnrollDevice(const std::string& uuid);

    std::chrono::system_clock::time_point issued;
    std::chrono::system_clock::time_point now;
    TestResources resources;
    std::shared_ptr<CKeyResponder> keyResponder;
    std::shared_ptr<CTestModule> sender;
    std::shared_ptr<Brix::Authentication::Server::CIdTokenRegister> idTokens;
    std::shared_ptr<Brix::Authentication::Server::IEnrollmentResponseCache> enrollmentResponses;
    std::shared_ptr<Service> service;
};

}  // namespace Brix::Testing
